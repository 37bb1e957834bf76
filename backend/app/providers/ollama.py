"""Ollama's native chat API on the user's machine (no key)."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest
from .http import HttpClient, base_url, call_json


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    options: dict[str, Any] = {"num_predict": req.max_tokens}
    if req.temperature is not None:
        options["temperature"] = req.temperature
    if req.top_p is not None:
        options["top_p"] = req.top_p
    body = {
        "model": req.model,
        "messages": [
            {"role": "system", "content": req.system},
            {"role": "user", "content": req.prompt},
        ],
        "stream": False,
        "options": options,
    }
    data, elapsed = await call_json(
        client,
        "POST",
        f"{base_url(provider)}/api/chat",
        provider=provider,
        model=req.model,
        headers={},
        secret=None,
        body=body,
    )
    message = data.get("message") or {}
    return ChatReply(
        text=message.get("content") or "",
        reasoning=message.get("thinking") or "",
        tokens_in=int(data.get("prompt_eval_count") or 0),
        tokens_out=int(data.get("eval_count") or 0),
        latency_ms=elapsed,
    )


async def list_models(client: HttpClient, provider: str, key: str | None) -> list[str]:
    data, _ = await call_json(
        client,
        "GET",
        f"{base_url(provider)}/api/tags",
        provider=provider,
        model="",
        headers={},
        secret=None,
    )
    return [str(m["name"]) for m in data.get("models") or [] if isinstance(m, dict) and m.get("name")]
