"""Ollama's native chat API on the user's machine (no key)."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest, ProviderError, search_state
from .families import family_of
from .http import HttpClient, base_url, call_json, post_chat


def request_body(req: ChatRequest) -> dict[str, Any]:
    family = family_of("ollama", req.model)
    options: dict[str, Any] = {family.token_parameter: req.max_tokens}
    options.update(family.sampling_fields(req.temperature, req.top_p))
    return {
        "model": req.model,
        "messages": [
            {"role": "system", "content": req.system},
            {"role": "user", "content": req.prompt},
        ],
        "stream": False,
        "options": options,
    }


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    url = base_url(provider)
    try:
        data, elapsed = await post_chat(client, f"{url}/api/chat", provider, req, {}, request_body(req))
    except ProviderError as exc:
        if exc.error_type != "NetworkError":
            raise
        # A local name never goes elsewhere: the turn says where it failed.
        raise ProviderError(
            provider,
            req.model,
            f"serveur de modèles local injoignable à {url} : est-il démarré ? ({exc.raw})",
            None,
            "LocalServerDown",
        ) from None
    message = data.get("message") or {}
    tokens_in, tokens_out = family_of(provider, req.model).usage.billed(data)
    return ChatReply(
        text=message.get("content") or "",
        reasoning=message.get("thinking") or "",
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        web_search=search_state(req.web_search, False),
        cut=data.get("done_reason") == "length",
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
