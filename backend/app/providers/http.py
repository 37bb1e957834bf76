"""The one place where provider HTTP calls are made: timing, error mapping
and key redaction for every protocol."""
from __future__ import annotations

import os
import time
from typing import Any, Optional

import httpx

from .base import ProviderError, error_message_from_body, redact

DEFAULT_BASE_URLS = {
    "openai": "https://api.openai.com/v1",
    "mistral": "https://api.mistral.ai/v1",
    "xai": "https://api.x.ai/v1",
    "deepseek": "https://api.deepseek.com/v1",
    "qwen": "https://dashscope-intl.aliyuncs.com/compatible-mode/v1",
    "moonshot": "https://api.moonshot.ai/v1",
    "ai21": "https://api.ai21.com/studio/v1",
    "anthropic": "https://api.anthropic.com/v1",
    "google": "https://generativelanguage.googleapis.com/v1beta",
    "cohere": "https://api.cohere.com",
    "ollama": "http://127.0.0.1:11434",
}

TIMEOUT = httpx.Timeout(connect=15.0, read=600.0, write=60.0, pool=60.0)


def base_url(provider: str) -> str:
    # Read at call time so tests and the supervisor can point a provider elsewhere.
    override = os.environ.get(f"QUILLASTRO_PROVIDER_BASE_URL_{provider.upper()}")
    return (override or DEFAULT_BASE_URLS[provider]).rstrip("/")


async def call_json(
    client: httpx.AsyncClient,
    method: str,
    url: str,
    *,
    provider: str,
    model: str,
    headers: dict[str, str],
    secret: Optional[str],
    body: Optional[dict] = None,
) -> tuple[Any, int]:
    """Sends one request; returns (parsed JSON, elapsed ms) or raises ProviderError."""
    started = time.perf_counter()
    try:
        response = await client.request(method, url, headers=headers, json=body, timeout=TIMEOUT)
    except UnicodeEncodeError:
        # Header values must be ASCII: only a pasted key can break that.
        raise ProviderError(provider, model, "clé API invalide : caractères non autorisés", None, "InvalidApiKey")
    except httpx.TimeoutException:
        raise ProviderError(provider, model, "délai dépassé (timeout) en attendant le fournisseur", None, "TimeoutError")
    except httpx.HTTPError as exc:
        raise ProviderError(
            provider, model, redact(f"connexion impossible ({type(exc).__name__}: {exc})", (secret or "",)), None, "NetworkError"
        )
    elapsed = int(round((time.perf_counter() - started) * 1000))
    try:
        data = response.json()
    except ValueError:
        data = None
    if response.status_code >= 400:
        message = error_message_from_body(data, response.text[:500] or response.reason_phrase)
        raise ProviderError(provider, model, redact(message, (secret or "",)), response.status_code, "HTTPError")
    if data is None:
        raise ProviderError(provider, model, "réponse vide ou illisible du fournisseur", response.status_code, "EmptyResponse")
    return data, elapsed
