"""OpenAI-compatible chat completions (openai, mistral, xai, deepseek, qwen,
moonshot, ai21), and the responses endpoint where a family searches the web
through it (xAI)."""
from __future__ import annotations

from typing import Any, Optional

from .base import ChatReply, ChatRequest, first_item, search_state
from .families import RESPONSES_USAGE, Family, family_of
from .http import HttpClient, base_url, call_json, post_chat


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
    return content if isinstance(content, str) else "", reasoning if isinstance(reasoning, str) else ""


def _refusal(message: dict, finish_reason: Any, text: str) -> Optional[str]:
    """The model's refusal: its refusal message, or a content filter that left no text."""
    refusal = message.get("refusal")
    if isinstance(refusal, str) and refusal.strip():
        return refusal.strip()
    if finish_reason == "content_filter" and not text.strip():
        return "content_filter"
    return None


# Finish reasons of an answer stopped at a length limit: the output-token limit,
# or Mistral's model_length (the model's own length).
_CUT = frozenset({"length", "model_length"})
# Finish reasons of a generation that failed on the provider's side.
_FAILED = {
    "error": "erreur du fournisseur",  # Mistral
    "insufficient_system_resource": "ressources du fournisseur insuffisantes",  # DeepSeek
}


def _failure(finish_reason: Any) -> Optional[str]:
    return f"{finish_reason} : {_FAILED[finish_reason]}" if finish_reason in _FAILED else None


def _messages(req: ChatRequest) -> list[dict]:
    return [{"role": "system", "content": req.system}, {"role": "user", "content": req.prompt}]


def request_body(req: ChatRequest, family: Family) -> dict[str, Any]:
    """The chat completions body this family accepts."""
    body: dict[str, Any] = {"model": req.model, "messages": _messages(req)}
    searching = req.web_search and family.search == "search_model" and family.search_model is not None
    if searching:
        # The search models take no sampling parameter.
        body["model"] = family.search_model
        body["web_search_options"] = {}
    body[family.token_parameter] = req.max_tokens
    if not searching:
        body.update(family.sampling_fields(req.temperature, req.top_p))
    if family.thinking == "off":
        body["enable_thinking"] = False
    return body


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    family = family_of(provider, req.model)
    if req.web_search and family.search == "responses":
        return await _responses_chat(client, provider, req, family)
    body = request_body(req, family)
    data, elapsed = await post_chat(
        client, f"{base_url(provider)}/chat/completions", provider, req, _headers(req.api_key), body
    )
    choice = first_item(data.get("choices"))
    message = choice.get("message") or {}
    text, reasoning = _text_and_reasoning(message)
    tokens_in, tokens_out = family.usage.billed(data.get("usage"))
    finish = choice.get("finish_reason") if isinstance(choice.get("finish_reason"), str) else None
    return ChatReply(
        text=text,
        reasoning=reasoning,
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        refusal=_refusal(message, finish, text),
        web_search=search_state(req.web_search, "web_search_options" in body),
        cut=finish in _CUT,
        failure=_failure(finish),
    )


async def _responses_chat(client: HttpClient, provider: str, req: ChatRequest, family: Family) -> ChatReply:
    """One answer through the responses endpoint with its web search tool."""
    body: dict[str, Any] = {
        "model": req.model,
        "input": _messages(req),
        "max_output_tokens": req.max_tokens,
        "tools": [{"type": "web_search"}],
        # Not kept on the provider's side after the answer.
        "store": False,
    }
    body.update(family.sampling_fields(req.temperature, req.top_p))
    data, elapsed = await post_chat(
        client, f"{base_url(provider)}/responses", provider, req, _headers(req.api_key), body
    )
    texts, thoughts, refusals = [], [], []
    for item in data.get("output") or []:
        if not isinstance(item, dict):
            continue
        if item.get("type") == "reasoning":
            thoughts += [s["text"] for s in item.get("summary") or [] if isinstance(s, dict) and s.get("text")]
        elif item.get("type") == "message":
            for part in item.get("content") or []:
                if isinstance(part, dict) and part.get("type") == "output_text" and part.get("text"):
                    texts.append(part["text"])
                elif isinstance(part, dict) and part.get("type") == "refusal":
                    refusals.append(str(part.get("refusal") or ""))
    tokens_in, tokens_out = RESPONSES_USAGE.billed(data.get("usage"))
    details = data.get("incomplete_details") if isinstance(data.get("incomplete_details"), dict) else {}
    return ChatReply(
        text="".join(texts),
        reasoning="\n".join(thoughts),
        tokens_in=tokens_in,
        tokens_out=tokens_out,
        latency_ms=elapsed,
        refusal=" ".join(refusals).strip() if refusals else None,
        web_search="used",
        # An incomplete response stopped at max_output_tokens, unless its filter stopped it.
        cut=data.get("status") == "incomplete" and details.get("reason") in (None, "max_output_tokens"),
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
