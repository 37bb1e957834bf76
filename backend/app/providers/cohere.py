"""Cohere Chat API v2."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest, search_state, text_and_thinking
from .families import family_of
from .http import HttpClient, base_url, call_json, post_chat


# Finish reasons of a generation that failed on Cohere's side.
_FAILED = {"ERROR": "erreur interne du fournisseur", "TIMEOUT": "délai de génération dépassé chez le fournisseur"}


def _headers(key: str | None) -> dict[str, str]:
    return {"Authorization": f"Bearer {key or ''}"}


def request_body(req: ChatRequest) -> dict[str, Any]:
    family = family_of("cohere", req.model)
    body: dict[str, Any] = {
        "model": req.model,
        "messages": [
            {"role": "system", "content": req.system},
            {"role": "user", "content": req.prompt},
        ],
        family.token_parameter: req.max_tokens,
    }
    body.update(family.sampling_fields(req.temperature, req.top_p, ("temperature", "p")))
    return body


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    data, elapsed = await post_chat(
        client, f"{base_url(provider)}/v2/chat", provider, req, _headers(req.api_key), request_body(req)
    )
    text, reasoning = text_and_thinking((data.get("message") or {}).get("content"))
    tokens_in, tokens_out = family_of(provider, req.model).usage.billed(data.get("usage"))
    finish = data.get("finish_reason") if isinstance(data.get("finish_reason"), str) else None
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        web_search=search_state(req.web_search, False),
        cut=finish == "MAX_TOKENS",
        failure=f"{finish} : {_FAILED[finish]}" if finish in _FAILED else None,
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
