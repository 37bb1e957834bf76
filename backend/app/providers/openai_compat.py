"""OpenAI-compatible chat completions (openai, mistral, xai, deepseek, qwen,
moonshot, ai21)."""
from __future__ import annotations

from typing import Any

from .base import ChatReply, ChatRequest
from .http import HttpClient, base_url, call_json

# Chat completions reach the web only through OpenAI's search models.
_OPENAI_SEARCH_MODELS = {"gpt-4o": "gpt-4o-search-preview", "gpt-4o-mini": "gpt-4o-mini-search-preview"}


def _headers(key: str | None) -> dict[str, str]:
    return {"Authorization": f"Bearer {key or ''}"}


def _text_and_reasoning(message: dict) -> tuple[str, str]:
    content = message.get("content")
    reasoning = message.get("reasoning_content") or message.get("reasoning") or ""
    if isinstance(content, list):  # Mistral's reasoning models answer in chunks
        texts, thoughts = [], []
        for chunk in content:
            if not isinstance(chunk, dict):
                continue
            if chunk.get("type") == "thinking":
                for part in chunk.get("thinking") or []:
                    if isinstance(part, dict) and part.get("text"):
                        thoughts.append(part["text"])
            elif chunk.get("text"):
                texts.append(chunk["text"])
        return "".join(texts), reasoning or "\n".join(thoughts)
    return content or "", reasoning if isinstance(reasoning, str) else ""


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    model = req.model
    body: dict[str, Any] = {
        "model": model,
        "messages": [
            {"role": "system", "content": req.system},
            {"role": "user", "content": req.prompt},
        ],
    }
    searching = False
    if req.web_search and provider == "openai" and model in _OPENAI_SEARCH_MODELS:
        body["model"] = _OPENAI_SEARCH_MODELS[model]
        body["web_search_options"] = {}
        searching = True
    if req.web_search and provider == "xai":
        body["search_parameters"] = {"mode": "auto"}
    if provider == "openai":
        body["max_completion_tokens"] = req.max_tokens
    else:
        body["max_tokens"] = req.max_tokens
    if req.temperature is not None and not searching:
        body["temperature"] = req.temperature
    if req.top_p is not None and not searching:
        body["top_p"] = req.top_p
    data, elapsed = await call_json(
        client,
        "POST",
        f"{base_url(provider)}/chat/completions",
        provider=provider,
        model=model,
        headers=_headers(req.api_key),
        secret=req.api_key,
        body=body,
    )
    choices = data.get("choices") or [{}]
    text, reasoning = _text_and_reasoning(choices[0].get("message") or {})
    usage = data.get("usage") or {}
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=int(usage.get("prompt_tokens") or 0),
        tokens_out=int(usage.get("completion_tokens") or 0),
        latency_ms=elapsed,
    )


async def list_models(client: HttpClient, provider: str, key: str | None) -> list[str]:
    data, _ = await call_json(
        client,
        "GET",
        f"{base_url(provider)}/models",
        provider=provider,
        model="",
        headers=_headers(key),
        secret=key,
    )
    items = data.get("data") if isinstance(data, dict) else data
    if not isinstance(items, list) and isinstance(data, dict):
        items = data.get("models")
    return [
        str(m.get("id") or m.get("name")) for m in items or [] if isinstance(m, dict) and (m.get("id") or m.get("name"))
    ]
