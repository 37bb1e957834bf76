"""Cohere Chat API v2."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest, text_and_thinking
from .http import HttpClient, base_url, call_json


def _headers(key: str | None) -> dict[str, str]:
    return {"Authorization": f"Bearer {key or ''}"}


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    body: dict[str, Any] = {
        "model": req.model,
        "messages": [
            {"role": "system", "content": req.system},
            {"role": "user", "content": req.prompt},
        ],
        "max_tokens": req.max_tokens,
    }
    if req.temperature is not None:
        body["temperature"] = req.temperature
    if req.top_p is not None:
        body["p"] = req.top_p
    data, elapsed = await call_json(
        client,
        "POST",
        f"{base_url(provider)}/v2/chat",
        provider=provider,
        model=req.model,
        headers=_headers(req.api_key),
        secret=req.api_key,
        body=body,
    )
    text, reasoning = text_and_thinking((data.get("message") or {}).get("content"))
    usage = data.get("usage") or {}
    tokens = usage.get("tokens") or usage.get("billed_units") or {}
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=int(tokens.get("input_tokens") or 0),
        tokens_out=int(tokens.get("output_tokens") or 0),
        latency_ms=elapsed,
    )


async def list_models(client: HttpClient, provider: str, key: str | None) -> list[str]:
    data, _ = await call_json(
        client,
        "GET",
        f"{base_url(provider)}/v1/models?endpoint=chat&page_size=1000",
        provider=provider,
        model="",
        headers=_headers(key),
        secret=key,
    )
    return [str(m["name"]) for m in data.get("models") or [] if isinstance(m, dict) and m.get("name")]
