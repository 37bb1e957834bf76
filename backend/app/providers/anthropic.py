"""Anthropic Messages API."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest, text_and_thinking
from .http import HttpClient, base_url, call_json

API_VERSION = "2023-06-01"


def _headers(key: str | None) -> dict[str, str]:
    return {"x-api-key": key or "", "anthropic-version": API_VERSION}


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    body: dict[str, Any] = {
        "model": req.model,
        "system": req.system,
        "messages": [{"role": "user", "content": req.prompt}],
        "max_tokens": req.max_tokens,
    }
    # Recent models refuse temperature and top_p together; temperature wins.
    if req.temperature is not None:
        body["temperature"] = req.temperature
    elif req.top_p is not None:
        body["top_p"] = req.top_p
    if req.web_search:
        body["tools"] = [{"type": "web_search_20250305", "name": "web_search", "max_uses": 5}]
    data, elapsed = await call_json(
        client,
        "POST",
        f"{base_url(provider)}/messages",
        provider=provider,
        model=req.model,
        headers=_headers(req.api_key),
        secret=req.api_key,
        body=body,
    )
    text, reasoning = text_and_thinking(data.get("content"))
    usage = data.get("usage") or {}
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=int(usage.get("input_tokens") or 0),
        tokens_out=int(usage.get("output_tokens") or 0),
        latency_ms=elapsed,
    )


async def list_models(client: HttpClient, provider: str, key: str | None) -> list[str]:
    data, _ = await call_json(
        client,
        "GET",
        f"{base_url(provider)}/models?limit=1000",
        provider=provider,
        model="",
        headers=_headers(key),
        secret=key,
    )
    return [str(m["id"]) for m in data.get("data") or [] if isinstance(m, dict) and m.get("id")]
