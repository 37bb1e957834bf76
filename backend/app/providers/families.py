"""What each provider's current API accepts, one row per model family: the
token parameter, the sampling parameters and their ranges, the thinking and
search options, and the usage fields that are billed. The request builders
read these rows, so a new model family is one row.

The rows follow each provider's API reference and official SDK types. Where
the interface's generation settings ask for a value the provider refuses (a
temperature for a reasoning model), the provider's rule wins: the value is
left out or brought within the provider's range."""
from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Any, Optional


@dataclass(frozen=True)
class Sampling:
    """A sampling parameter: sent within [low, high]; or, with `only`, sent
    only when it equals the one value the model accepts; or never sent."""

    low: float = 0.0
    high: float = 2.0
    only: Optional[float] = None
    sent: bool = True

    def value(self, wanted: Optional[float]) -> Optional[float]:
        if wanted is None or not self.sent:
            return None
        if self.only is not None:
            return wanted if wanted == self.only else None
        return min(self.high, max(self.low, float(wanted)))


NEVER = Sampling(sent=False)
ONLY_ONE = Sampling(only=1.0)  # "Only the default (1) value is supported."


@dataclass(frozen=True)
class Usage:
    """Where an answer's billed tokens are: the dotted paths summed for input
    and for output (reasoning included), and the total when the provider gives
    one, which caps the output so that reasoning tokens already counted in the
    output are never added twice."""

    input: tuple[str, ...]
    output: tuple[str, ...]
    total: Optional[str] = None
    # Read instead when the first path of `input` is absent (older answers).
    fallback: Optional["Usage"] = None

    def billed(self, usage: Any) -> tuple[int, int]:
        if not isinstance(usage, dict):
            return 0, 0
        if self.fallback is not None and _at(usage, self.input[0]) is None:
            return self.fallback.billed(usage)
        tokens_in = sum(_count(usage, path) for path in self.input)
        tokens_out = sum(_count(usage, path) for path in self.output)
        total = _count(usage, self.total) if self.total else 0
        if total >= tokens_in and total:
            tokens_out = min(tokens_out, total - tokens_in)
        return tokens_in, tokens_out


def _at(data: Any, path: str) -> Any:
    for part in path.split("."):
        data = data.get(part) if isinstance(data, dict) else None
    return data


def _count(data: Any, path: str) -> int:
    value = _at(data, path)
    return int(value) if isinstance(value, (int, float)) and not isinstance(value, bool) and value > 0 else 0


# Chat completions: reasoning tokens are part of completion_tokens.
CHAT_USAGE = Usage(("prompt_tokens",), ("completion_tokens",), "total_tokens")
# xAI reports reasoning tokens beside completion_tokens and bills them as output.
XAI_CHAT_USAGE = Usage(
    ("prompt_tokens",), ("completion_tokens", "completion_tokens_details.reasoning_tokens"), "total_tokens"
)
RESPONSES_USAGE = Usage(("input_tokens",), ("output_tokens", "output_tokens_details.reasoning_tokens"), "total_tokens")
# Messages API: output_tokens is the billed total, thinking included.
ANTHROPIC_USAGE = Usage(("input_tokens",), ("output_tokens",))
# generateContent: thoughts and tool results are counted apart from the prompt and the candidates.
GOOGLE_USAGE = Usage(
    ("promptTokenCount", "toolUsePromptTokenCount"), ("candidatesTokenCount", "thoughtsTokenCount"), "totalTokenCount"
)
# Chat v2: billed_units is the bill; tokens counts the prompt template too.
COHERE_USAGE = Usage(
    ("billed_units.input_tokens",),
    ("billed_units.output_tokens",),
    fallback=Usage(("tokens.input_tokens",), ("tokens.output_tokens",)),
)
# /api/chat: eval_count includes the thinking.
OLLAMA_USAGE = Usage(("prompt_eval_count",), ("eval_count",))


@dataclass(frozen=True)
class Family:
    name: str
    # Lower-case id prefixes, or a pattern on the lower-case id; neither: every other id.
    prefixes: tuple[str, ...] = ()
    pattern: Optional[str] = None
    token_parameter: str = "max_tokens"
    temperature: Sampling = Sampling()
    top_p: Sampling = Sampling(0.0, 1.0)
    # The model refuses temperature and top_p together: temperature is kept.
    one_sampler: bool = False
    # "levels": thinkingLevel from `levels`; "thoughts": thoughts shown, no level;
    # "off": enable_thinking false (the model refuses thinking on a non-streamed call).
    thinking: Optional[str] = None
    levels: tuple[str, ...] = ()
    # "search_model": the search model of `search_model`; "tool": the provider's
    # server-side search tool; "responses": the web search tool of the responses
    # endpoint. None: no web search on this route.
    search: Optional[str] = None
    search_model: Optional[str] = None
    usage: Usage = CHAT_USAGE

    def matches(self, lowered: str) -> bool:
        if self.pattern is not None:
            return re.fullmatch(self.pattern, lowered) is not None
        return not self.prefixes or lowered.startswith(self.prefixes)

    def sampling(self, temperature: Optional[float], top_p: Optional[float]) -> tuple[Optional[float], Optional[float]]:
        t, p = self.temperature.value(temperature), self.top_p.value(top_p)
        if self.one_sampler and t is not None:
            p = None
        return t, p

    def sampling_fields(
        self, temperature: Optional[float], top_p: Optional[float], names: tuple[str, str] = ("temperature", "top_p")
    ) -> dict[str, float]:
        """The sampling fields of a request body, under the protocol's names."""
        return {name: value for name, value in zip(names, self.sampling(temperature, top_p)) if value is not None}


_OPENAI_REASONING = dict(token_parameter="max_completion_tokens", temperature=ONLY_ONE, top_p=ONLY_ONE)
_GEMINI = dict(token_parameter="maxOutputTokens", search="tool", usage=GOOGLE_USAGE)

FAMILIES: dict[str, tuple[Family, ...]] = {
    "openai": (
        # The search models take neither temperature nor top_p.
        Family(
            "gpt-4o-mini",
            ("gpt-4o-mini",),
            token_parameter="max_completion_tokens",
            search="search_model",
            search_model="gpt-4o-mini-search-preview",
        ),
        Family(
            "gpt-4o",
            ("gpt-4o",),
            token_parameter="max_completion_tokens",
            search="search_model",
            search_model="gpt-4o-search-preview",
        ),
        # gpt-5-chat is the family's non-reasoning model.
        Family("gpt-5-chat", ("gpt-5-chat",), token_parameter="max_completion_tokens"),
        Family("reasoning", ("gpt-5", "o1", "o3", "o4"), **_OPENAI_REASONING),
        Family("chat", token_parameter="max_completion_tokens"),
    ),
    "anthropic": (
        # Sampling parameters were removed from these models: any value is refused.
        Family(
            "no-sampling",
            ("claude-opus-4-7", "claude-opus-4-8", "claude-opus-5", "claude-fable-5", "claude-mythos-5"),
            temperature=NEVER,
            top_p=NEVER,
            search="tool",
            usage=ANTHROPIC_USAGE,
        ),
        Family("claude", temperature=Sampling(0.0, 1.0), one_sampler=True, search="tool", usage=ANTHROPIC_USAGE),
    ),
    "google": (
        Family("gemini-3-pro", ("gemini-3-pro",), thinking="levels", levels=("LOW", "HIGH"), **_GEMINI),
        Family("gemini-3.1-pro", ("gemini-3.1-pro",), thinking="levels", levels=("LOW", "MEDIUM", "HIGH"), **_GEMINI),
        Family(
            "gemini-3-flash",
            ("gemini-3",),
            thinking="levels",
            levels=("MINIMAL", "LOW", "MEDIUM", "HIGH"),
            **_GEMINI,
        ),
        Family("gemini-2.5", ("gemini-2.5",), thinking="thoughts", **_GEMINI),
        Family("gemini", **_GEMINI),
    ),
    # Web search is offered by the agents API only, not by chat completions.
    "mistral": (Family("mistral", temperature=Sampling(0.0, 1.5)),),
    "xai": (
        # Live search (search_parameters) is retired; grok-4 models search through
        # the web search tool of the responses endpoint.
        Family("grok-4", ("grok-4",), search="responses", usage=XAI_CHAT_USAGE),
        Family("grok", usage=XAI_CHAT_USAGE),
    ),
    "deepseek": (
        # The reasoner ignores sampling parameters.
        Family("reasoner", ("deepseek-reasoner",), temperature=NEVER, top_p=NEVER),
        Family("deepseek"),
    ),
    "cohere": (Family("command", top_p=Sampling(0.01, 0.99), usage=COHERE_USAGE),),
    "qwen": (
        # The open Qwen3 models think by default and refuse that on a non-streamed call.
        Family(
            "qwen3-open",
            pattern=r"qwen3-\d+(?:\.\d+)?b(?:-a\d+(?:\.\d+)?b)?",
            thinking="off",
            temperature=Sampling(0.0, 1.99),
        ),
        Family("qwen", temperature=Sampling(0.0, 1.99)),
    ),
    "moonshot": (
        # Temperature and top_p of these models cannot be changed: any value is refused.
        Family("kimi-k2.5+", ("kimi-k2.5", "kimi-k2.6", "kimi-k3"), temperature=NEVER, top_p=NEVER),
        Family("moonshot", temperature=Sampling(0.0, 1.0)),
    ),
    "ai21": (Family("jamba"),),
    "ollama": (Family("local", token_parameter="num_predict", usage=OLLAMA_USAGE),),
}


def family_of(provider: str, model_id: str) -> Family:
    lowered = (model_id or "").lower()
    rows = FAMILIES[provider]
    return next((row for row in rows if row.matches(lowered)), rows[-1])
