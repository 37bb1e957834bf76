"""Provider registry: which protocol serves which provider, and which provider
serves a model id."""
from __future__ import annotations

from typing import Optional

from . import anthropic, cohere, google, ollama, openai_compat
from .base import PROVIDER_LABELS, ChatReply, ChatRequest, ProviderError
from .http import HttpClient
from .local import LOCAL

OPENAI_COMPATIBLE = ("openai", "mistral", "xai", "deepseek", "qwen", "moonshot", "ai21")
KEYED_PROVIDERS = ("openai", "anthropic", "google", "mistral", "xai", "deepseek", "cohere", "qwen", "moonshot", "ai21")
ALL_PROVIDERS = KEYED_PROVIDERS + ("ollama",)

_PROTOCOLS = {p: openai_compat for p in OPENAI_COMPATIBLE}
_PROTOCOLS.update({"anthropic": anthropic, "google": google, "cohere": cohere, "ollama": ollama})

# Ordered prefix rules; the first match names the provider.
_PREFIXES = (
    (("gpt-", "chatgpt-", "o1", "o3", "o4"), "openai"),
    (("claude-",), "anthropic"),
    (("gemini-", "gemma-"), "google"),
    (
        ("mistral-", "magistral-", "mixtral-", "codestral-", "ministral-", "pixtral-", "open-mistral", "devstral-"),
        "mistral",
    ),
    (("grok-",), "xai"),
    (("deepseek-",), "deepseek"),
    (("command", "cohere-", "c4ai-"), "cohere"),
    (("qwen", "qwq-"), "qwen"),
    (("kimi-", "moonshot-"), "moonshot"),
    (("jamba-",), "ai21"),
)

# Models tried, in order, when a model of the same provider is gone or overloaded.
FALLBACK_MODELS = {
    "openai": ("gpt-4o", "gpt-4o-mini"),
    "anthropic": ("claude-sonnet-4-6", "claude-haiku-4-5-20251001"),
    "google": ("gemini-2.5-flash", "gemini-2.5-flash-lite"),
    "mistral": ("mistral-large-latest", "mistral-small-latest"),
    "xai": ("grok-4", "grok-3-mini"),
    "deepseek": ("deepseek-chat",),
    "cohere": ("command-a-03-2025", "command-r-plus"),
    "qwen": ("qwen-plus", "qwen-turbo"),
    "moonshot": ("kimi-k2.5",),
    "ai21": ("jamba-mini",),
    "ollama": (),
}

# AI21 has no model-list endpoint everywhere; a one-token call proves the key.
_AI21_MODELS = ["jamba-large", "jamba-mini"]


EMPTY_ANSWER = "réponse vide (no response) : limite de tokens de sortie atteinte ?"
# An answer without text whose provider gives no reason for it.
EMPTY_UNEXPLAINED = "réponse vide (no response) du fournisseur"


def provider_for_model(model_id: str) -> Optional[str]:
    """The provider of a model id: the local server for a tagged name and for
    a name it lists (as last seen), else the catalogue's prefixes. A local
    name never goes to a cloud provider, whatever prefix it shares."""
    name = (model_id or "").strip()
    if not name:
        return None
    if LOCAL.serves(name):
        return "ollama"
    lowered = name.lower()
    for prefixes, provider in _PREFIXES:
        if lowered.startswith(prefixes):
            return provider
    if lowered.startswith(("llama", "phi", "gemma")):
        return "ollama"
    return None


async def route(client: HttpClient, model_id: str) -> Optional[str]:
    """provider_for_model, with the local server's list brought up to date first."""
    name = (model_id or "").strip()
    if name and not LOCAL.serves(name):
        await LOCAL.refresh(client)
    return provider_for_model(name)


def fallback_for(provider: str, model_id: str) -> Optional[str]:
    for candidate in FALLBACK_MODELS.get(provider, ()):
        if candidate != model_id:
            return candidate
    return None


async def chat(client: HttpClient, provider: str, req: ChatRequest) -> ChatReply:
    """One answer; a refusal, a generation the provider reports as failed or an
    answer without text is a ProviderError that carries the tokens the provider
    bills for it. An answer cut at the output-token limit is returned, marked cut."""
    reply = await _PROTOCOLS[provider].chat(client, provider, req)
    if reply.refusal is not None:
        reason = f" ({reply.refusal})" if reply.refusal else " (sans motif donné par le fournisseur)"
        error = ProviderError(
            provider, req.model, f"refus du modèle : il a décliné la demande{reason}", None, "ModelRefusal"
        )
    elif reply.failure is not None:
        # Whatever text came before the failure is not an answer.
        error = ProviderError(
            provider,
            req.model,
            f"échec de la génération chez le fournisseur (fin : {reply.failure})",
            None,
            "ProviderFailure",
        )
    elif not reply.text.strip():
        error = ProviderError(
            provider, req.model, EMPTY_ANSWER if reply.cut else EMPTY_UNEXPLAINED, None, "EmptyResponse"
        )
    else:
        return reply
    error.billed = (reply.tokens_in, reply.tokens_out)
    raise error


async def list_models(client: HttpClient, provider: str, key: Optional[str]) -> list[str]:
    try:
        models = await _PROTOCOLS[provider].list_models(client, provider, key)
    except ProviderError as exc:
        if provider != "ai21" or exc.status != 404:
            raise
    else:
        if provider == "ollama":
            LOCAL.note(models)
        return models
    ping = ChatRequest(model="jamba-mini", system="", prompt="ping", api_key=key, max_tokens=1)
    await _PROTOCOLS[provider].chat(client, provider, ping)
    return list(_AI21_MODELS)


__all__ = [
    "ALL_PROVIDERS",
    "KEYED_PROVIDERS",
    "PROVIDER_LABELS",
    "ChatReply",
    "ChatRequest",
    "HttpClient",
    "ProviderError",
    "chat",
    "fallback_for",
    "list_models",
    "provider_for_model",
    "route",
]
