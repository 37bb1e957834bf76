"""Google Generative Language API (generateContent). The key goes in a header,
never in the URL, so that no access log can carry it."""
from __future__ import annotations

from typing import Any, Optional
from urllib.parse import quote

from .base import ChatReply, ChatRequest, first_item, search_state
from .families import family_of
from .http import HttpClient, base_url, call_json, post_chat

# Finish reasons of a candidate that the provider's filters stopped.
_BLOCKED = frozenset({"SAFETY", "RECITATION", "LANGUAGE", "BLOCKLIST", "PROHIBITED_CONTENT", "SPII", "IMAGE_SAFETY"})


def _headers(key: str | None) -> dict[str, str]:
    return {"x-goog-api-key": key or ""}


def request_body(req: ChatRequest) -> dict[str, Any]:
    family = family_of("google", req.model)
    config: dict[str, Any] = {family.token_parameter: req.max_tokens}
    config.update(family.sampling_fields(req.temperature, req.top_p, ("temperature", "topP")))
    if family.thinking in ("levels", "thoughts"):
        thinking: dict[str, Any] = {"includeThoughts": True}
        level = (req.thinking_level or "").upper()
        if family.thinking == "levels" and level in family.levels:
            thinking["thinkingLevel"] = level
        config["thinkingConfig"] = thinking
    body: dict[str, Any] = {
        "systemInstruction": {"parts": [{"text": req.system}]},
        "contents": [{"role": "user", "parts": [{"text": req.prompt}]}],
        "generationConfig": config,
    }
    if req.web_search and family.search == "tool":
        body["tools"] = [{"google_search": {}}]
    return body


def _refusal(data: dict, candidate: dict, text: str) -> Optional[str]:
    feedback = data.get("promptFeedback") if isinstance(data.get("promptFeedback"), dict) else {}
    if feedback.get("blockReason"):
        message = feedback.get("blockReasonMessage")
        return f"{feedback['blockReason']}: {message}" if message else str(feedback["blockReason"])
    if candidate.get("finishReason") in _BLOCKED and not text.strip():
        return str(candidate["finishReason"])
    return None


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    body = request_body(req)
    # The model id is one path segment, whatever characters it holds.
    url = f"{base_url(provider)}/models/{quote(req.model, safe='')}:generateContent"
    data, elapsed = await post_chat(client, url, provider, req, _headers(req.api_key), body)
    texts, thoughts = [], []
    candidate = first_item(data.get("candidates"))
    for part in (candidate.get("content") or {}).get("parts") or []:
        if not isinstance(part, dict) or not part.get("text"):
            continue
        (thoughts if part.get("thought") else texts).append(part["text"])
    text = "".join(texts)
    tokens_in, tokens_out = family_of(provider, req.model).usage.billed(data.get("usageMetadata"))
    return ChatReply(
        text=text,
        reasoning="\n".join(thoughts),
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        refusal=_refusal(data, candidate, text),
        web_search=search_state(req.web_search, "tools" in body),
        cut=candidate.get("finishReason") == "MAX_TOKENS",
    )


async def list_models(client: HttpClient, provider: str, key: str | None) -> list[str]:
    data, _ = await call_json(
        client,
        "GET",
        f"{base_url(provider)}/models?pageSize=1000",
        provider=provider,
        model="",
        headers=_headers(key),
        secret=key,
    )
    names = []
    for m in data.get("models") or []:
        name = str(m.get("name") or "")
        methods = m.get("supportedGenerationMethods")
        if name and (methods is None or "generateContent" in methods):
            names.append(name.removeprefix("models/"))
    return names
