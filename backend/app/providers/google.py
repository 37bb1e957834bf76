"""Google Generative Language API (generateContent). The key goes in a header,
never in the URL, so that no access log can carry it."""
from __future__ import annotations

from typing import Any
from urllib.parse import quote

from .base import ChatReply, ChatRequest
from .http import HttpClient, base_url, call_json


def _headers(key: str | None) -> dict[str, str]:
    return {"x-goog-api-key": key or ""}


def _thinks(model: str) -> bool:
    return model.startswith(("gemini-2.5", "gemini-3"))


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    config: dict[str, Any] = {"maxOutputTokens": req.max_tokens}
    if req.temperature is not None:
        config["temperature"] = req.temperature
    if req.top_p is not None:
        config["topP"] = req.top_p
    if _thinks(req.model):
        thinking: dict[str, Any] = {"includeThoughts": True}
        if req.thinking_level:
            thinking["thinkingLevel"] = req.thinking_level.lower()
        config["thinkingConfig"] = thinking
    body: dict[str, Any] = {
        "systemInstruction": {"parts": [{"text": req.system}]},
        "contents": [{"role": "user", "parts": [{"text": req.prompt}]}],
        "generationConfig": config,
    }
    if req.web_search:
        body["tools"] = [{"google_search": {}}]
    data, elapsed = await call_json(
        # The model id is one path segment, whatever characters it holds.
        client,
        "POST",
        f"{base_url(provider)}/models/{quote(req.model, safe='')}:generateContent",
        provider=provider,
        model=req.model,
        headers=_headers(req.api_key),
        secret=req.api_key,
        body=body,
    )
    texts, thoughts = [], []
    candidates = data.get("candidates") or [{}]
    for part in (candidates[0].get("content") or {}).get("parts") or []:
        if not isinstance(part, dict) or not part.get("text"):
            continue
        (thoughts if part.get("thought") else texts).append(part["text"])
    usage = data.get("usageMetadata") or {}
    return ChatReply(
        text="".join(texts),
        reasoning="\n".join(thoughts),
        tokens_in=int(usage.get("promptTokenCount") or 0),
        # Thinking tokens are billed as output.
        tokens_out=int(usage.get("candidatesTokenCount") or 0) + int(usage.get("thoughtsTokenCount") or 0),
        latency_ms=elapsed,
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
