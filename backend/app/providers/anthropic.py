"""Anthropic Messages API."""
from __future__ import annotations

from typing import Any, Optional

from .base import ChatReply, ChatRequest, search_state, text_and_thinking
from .families import family_of
from .http import HttpClient, base_url, call_json, post_chat

API_VERSION = "2023-06-01"
WEB_SEARCH_TOOL = {"type": "web_search_20250305", "name": "web_search", "max_uses": 5}


def _headers(key: str | None) -> dict[str, str]:
    return {"x-api-key": key or "", "anthropic-version": API_VERSION}


def request_body(req: ChatRequest) -> dict[str, Any]:
    family = family_of("anthropic", req.model)
    body: dict[str, Any] = {
        "model": req.model,
        "system": req.system,
        "messages": [{"role": "user", "content": req.prompt}],
        family.token_parameter: req.max_tokens,
    }
    body.update(family.sampling_fields(req.temperature, req.top_p))
    if req.web_search and family.search == "tool":
        body["tools"] = [WEB_SEARCH_TOOL]
    return body


def _refusal(data: dict) -> Optional[str]:
    if data.get("stop_reason") != "refusal":
        return None
    details = data.get("stop_details") if isinstance(data.get("stop_details"), dict) else {}
    return str(details.get("explanation") or details.get("category") or "")


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    body = request_body(req)
    data, elapsed = await post_chat(
        client, f"{base_url(provider)}/messages", provider, req, _headers(req.api_key), body
    )
    text, reasoning = text_and_thinking(data.get("content"))
    tokens_in, tokens_out = family_of(provider, req.model).usage.billed(data.get("usage"))
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        refusal=_refusal(data),
        web_search=search_state(req.web_search, "tools" in body),
        cut=data.get("stop_reason") == "max_tokens",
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
