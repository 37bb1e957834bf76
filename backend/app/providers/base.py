"""Shared shapes of the provider clients: one chat call in, one reply or one
ProviderError out. Keys travel inside a ChatRequest and nowhere else."""
from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Any, Optional

from ..pricing import catalogued
from ..redaction import scrub

PROVIDER_LABELS = {
    "openai": "OpenAI",
    "anthropic": "Anthropic",
    "google": "Google",
    "mistral": "Mistral",
    "xai": "xAI",
    "deepseek": "DeepSeek",
    "cohere": "Cohere",
    "qwen": "Qwen",
    "moonshot": "Moonshot",
    "ai21": "AI21",
    "ollama": "Ollama",
}


@dataclass
class ChatRequest:
    model: str
    system: str
    prompt: str
    api_key: Optional[str] = field(default=None, repr=False)
    temperature: Optional[float] = None
    top_p: Optional[float] = None
    max_tokens: int = 1000
    thinking_level: Optional[str] = None
    web_search: bool = False


@dataclass
class ChatReply:
    text: str
    # Billed tokens, reasoning included, as the provider's usage reports them.
    tokens_in: int
    tokens_out: int
    latency_ms: int
    reasoning: str = ""
    # Set when the model declined to answer: the provider's reason, or "".
    refusal: Optional[str] = None
    # Asked for a web search: "used", or "unavailable" when this model has none
    # on this route and answered without it.
    web_search: Optional[str] = None
    # The provider stopped the answer at the output-token limit: the text is a beginning.
    cut: bool = False
    # The provider ended the generation on a failure of its own (its finish reason).
    failure: Optional[str] = None


def search_state(asked: bool, sent: bool) -> Optional[str]:
    """What became of a web search the turn asked for (None: not asked)."""
    return ("used" if sent else "unavailable") if asked else None


_SPEND_CAP = re.compile(
    r"usage limits?|spend(?:ing)?[ _-]?(?:cap|limit)|billing_hard_limit|hard[ _]limit|monthly (?:budget|limit)",
    re.I,
)
# "Arrearage": DashScope's code for an account in arrears, whatever the status.
_QUOTA = re.compile(r"quota|billing|credit balance|insufficient[_ ]funds|payment|resource_exhausted|arrearage", re.I)
_DATE = re.compile(r"(\d{4}-\d{2}-\d{2})")
# Some providers refuse a bad key with 400 rather than 401.
_KEY_REFUSED = re.compile(r"api[_ ]key[_ ](?:not[_ ]valid|invalid)|invalid[_ ]api[_ ]key|incorrect api key", re.I)
# Key-looking tokens that a provider may quote back in an error (masked or not):
# a known prefix and a tail holding a digit or a star, so that words such as
# "api-errors" in a documentation address stay.
_KEYLIKE = re.compile(
    r"\b(?:sk|pk|key|api|AIza|xai|gsk)[-_](?=[A-Za-z_\-]*[0-9*])[A-Za-z0-9*_\-]{6,}|\bAIza[A-Za-z0-9_\-]{10,}"
)
# A key masked by its provider, whatever its prefix: a token with a run of
# stars, or of dots between two parts. Found from the run outwards, so that the
# time stays linear in the text.
_MASK_RUN = re.compile(r"\*{3,}|\.{3,}|…")
_TOKEN_CHARS = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-*")
MASK = "[clé masquée]"


def redact(text: str, secrets: tuple[str, ...] = ()) -> str:
    """Removes keys from a text: every run of 8 or more of a key's characters
    in any spelling (case, character references, escapes, hexadecimal,
    base64), and key-looking or provider-masked tokens."""
    text = scrub(text, secrets, MASK)
    text = _KEYLIKE.sub(MASK, text)
    return _mask_masked(text)


def _mask_masked(text: str) -> str:
    spans: list[tuple[int, int]] = []
    for run in _MASK_RUN.finditer(text):
        start, end = run.start(), run.end()
        if spans and start < spans[-1][1]:
            continue
        while start > 0 and text[start - 1] in _TOKEN_CHARS:
            start -= 1
        while end < len(text) and text[end] in _TOKEN_CHARS:
            end += 1
        if run.group(0)[0] != "*" and (start == run.start() or end == run.end()):
            continue  # an ellipsis in a sentence, not a masked key
        spans.append((start, end))
    for start, end in reversed(spans):
        text = text[:start] + MASK + text[end:]
    return text


class ProviderError(Exception):
    """A refused or failed call, with the text the views classify."""

    def __init__(
        self,
        provider: str,
        model: str,
        message: str,
        status: Optional[int] = None,
        error_type: str = "ProviderError",
    ) -> None:
        self.provider = provider
        self.model = model
        self.status = status
        self.raw = message
        self.is_spend_cap = bool(_SPEND_CAP.search(message))
        self.is_quota = (
            status == 402 or self.is_spend_cap or bool(_QUOTA.search(message) and (status in (None, 400, 403, 429)))
        )
        # A refused key, whatever the provider's status for it: 401, a 403 that is
        # not about credits, or the 400 with which Google and xAI refuse a bad key.
        refused = status == 401 or (status == 403 and not self.is_quota)
        if error_type in ("ProviderError", "HTTPError") and (
            refused or (status == 400 and _KEY_REFUSED.search(message))
        ):
            error_type = "InvalidApiKey"
        # Every provider names the model it does not know in its 404; a 404
        # that names none is about the address, not the model.
        self.is_model_missing = status == 404 and bool(model) and model.lower() in message.lower()
        if self.is_model_missing and error_type == "HTTPError":
            error_type = "ModelNotFound"
        self.error_type = error_type
        # Tokens the provider bills although no answer came (an empty answer, a refusal).
        self.billed = (0, 0)
        label = PROVIDER_LABELS.get(provider, provider)
        head = f"{label} API error {status}" if status else f"{label} error"
        text = f"{head}: {message}"
        if self.is_spend_cap:
            date = _DATE.search(message)
            marker = f"[SPEND_CAP:{provider}:{model}" + (f":{date.group(1)}]" if date else "]")
            text = f"{marker} {text}"
        super().__init__(text)

    @classmethod
    def after_fallback(cls, first: "ProviderError", second: "ProviderError") -> "ProviderError":
        """The failure of a fallback model, naming the model that failed first too."""
        error = cls(second.provider, second.model, second.raw, second.status, second.error_type)
        error.billed = second.billed
        error.args = (f"{first.model} : {first} ; modèle de repli {second.model} : {second}",)
        return error

    @property
    def allows_fallback(self) -> bool:
        # Another model of the same provider can help when a model of the
        # catalogue is gone or overloaded; never on key, quota or request
        # errors, nor for a name the catalogue does not hold (a local model's
        # sent to the cloud by mistake), whose answer would be another model's.
        if self.status is None or self.is_quota:
            return False
        return self.status >= 500 or (self.is_model_missing and catalogued(self.provider, self.model))


def first_item(items: Any) -> dict:
    """The first choice or candidate of an answer; {} when there is none. A
    list of something else is a malformed answer."""
    if not items:
        return {}
    if not isinstance(items, list) or not isinstance(items[0], dict):
        raise TypeError("malformed answer")
    return items[0]


def text_and_thinking(blocks: Any) -> tuple[str, str]:
    """Joins the text blocks and the thinking blocks of a content list
    ({"type": "text", "text"} / {"type": "thinking", "thinking"}). Adjacent
    text blocks are one passage (a citation splits a sentence into blocks);
    passages that a tool call separates (the sentence before a web search
    and the answer after it) become paragraphs."""
    passages: list[list[str]] = [[]]
    thoughts = []
    for block in blocks or []:
        if not isinstance(block, dict):
            continue
        kind = block.get("type", "text")
        if kind == "thinking":
            if block.get("thinking"):
                thoughts.append(block["thinking"])
        elif kind == "text":
            if block.get("text"):
                passages[-1].append(block["text"])
        elif kind not in ("redacted_thinking",) and passages[-1]:
            passages.append([])
    texts = ["".join(parts) for parts in passages if parts]
    text = texts[0] if len(texts) == 1 else "\n\n".join(t.strip() for t in texts if t.strip())
    return text, "\n".join(thoughts)


def _with_reasons(message: str, details: Any) -> str:
    """Google names the cause in the error's details (reason "API_KEY_INVALID")."""
    reasons = [str(d["reason"]) for d in details or [] if isinstance(d, dict) and d.get("reason")]
    missing = [r for r in reasons if r not in message]
    return f"{message} ({', '.join(missing)})" if missing else message


def _with_code(message: str, code: Any) -> str:
    """The error's code beside its message: some providers name the cause in
    the code alone (DashScope's "Arrearage" for an account in arrears)."""
    return f"{message} ({code})" if isinstance(code, str) and code and code not in message else message


def error_message_from_body(body: Any, fallback: str) -> str:
    """Pulls the human message out of the usual provider error shapes."""
    if isinstance(body, dict):
        err = body.get("error")
        if isinstance(err, dict):
            msg = err.get("message") or err.get("code") or err.get("status")
            if msg:
                return _with_code(_with_reasons(str(msg), err.get("details")), err.get("code"))
        if isinstance(err, str) and err:
            return err
        for key in ("message", "detail"):
            if isinstance(body.get(key), str) and body[key]:
                return body[key]
    if isinstance(body, list) and body:
        return error_message_from_body(body[0], fallback)
    return fallback
