"""The one place where provider HTTP calls are made: timing, error mapping
and key redaction for every protocol."""
from __future__ import annotations

import asyncio
import importlib
import json
import os
import time
from typing import TYPE_CHECKING, Any, Awaitable, Callable, Optional, TypeVar, Union

from ..limits import MAX_ANSWER_BYTES, MAX_ERROR_BODY_BYTES, MIB, MODEL_CALL_DEADLINE_S
from .base import ProviderError, error_message_from_body, redact

if TYPE_CHECKING:
    import httpx

    from .base import ChatRequest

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


class ProviderClient:
    """The service's HTTP client for provider calls, built on its first use:
    the service starts and answers its first requests without the HTTP
    library, its connection pools or the certificate store."""

    def __init__(self) -> None:
        self._client: Optional[httpx.AsyncClient] = None
        self._slots: Optional[asyncio.Semaphore] = None
        self.prepared = False

    def slots(self) -> asyncio.Semaphore:
        """One per connection of the pool. Calls past the pool wait here, in
        turn and without a time limit, rather than in the pool, whose wait
        would fail them as if their provider were slow."""
        if self._slots is None:
            from .client import LIMITS

            self._slots = asyncio.Semaphore(LIMITS.max_connections)
        return self._slots

    def prepare(self) -> None:
        """Imports the HTTP library ahead of the first call (blocking: run it
        off the event loop)."""
        self.prepared = True
        importlib.import_module(f"{__package__}.client")

    def stream(self, method: str, url: str, **kwargs: Any):
        if self._client is None:
            from .client import build_client

            self._client = build_client()
        return self._client.stream(method, url, **kwargs)

    async def aclose(self) -> None:
        client, self._client = self._client, None
        if client is not None:
            await client.aclose()


# What the provider calls need of a client: httpx's own (tests) or the above.
HttpClient = Union["httpx.AsyncClient", ProviderClient]
T = TypeVar("T")


async def _in_turn(client: HttpClient, call: Callable[[], Awaitable[T]]) -> T:
    """Makes the call once the client has a connection free for it."""
    if not isinstance(client, ProviderClient):
        return await call()
    async with client.slots():
        return await call()


def base_url(provider: str) -> str:
    # Read at call time so tests and the supervisor can point a provider elsewhere.
    override = os.environ.get(f"QUILLASTRO_PROVIDER_BASE_URL_{provider.upper()}")
    return (override or DEFAULT_BASE_URLS[provider]).rstrip("/")


def _sendable(headers: dict[str, str]) -> bool:
    # Header values travel as visible ASCII only: a control character (a pasted
    # newline) would make the HTTP library quote the whole header in its error.
    return all(all(" " <= c <= "~" for c in value) for value in headers.values())


class _TooLarge(Exception):
    pass


async def _read_capped(response: httpx.Response, cap: int, strict: bool) -> bytes:
    """The body, at most `cap` bytes: past it, _TooLarge when strict, else cut."""
    declared = response.headers.get("content-length")
    if strict and declared and declared.isdigit() and int(declared) > cap:
        raise _TooLarge()
    chunks, size = [], 0
    async for chunk in response.aiter_bytes():
        size += len(chunk)
        if size > cap:
            if strict:
                raise _TooLarge()
            chunks.append(chunk[: cap - (size - len(chunk))])
            break
        chunks.append(chunk)
    return b"".join(chunks)


async def _exchange(
    client: HttpClient, method: str, url: str, headers: dict[str, str], body: Optional[dict]
) -> tuple[int, str, bytes]:
    from .client import TIMEOUT

    async with client.stream(method, url, headers=headers, json=body, timeout=TIMEOUT) as response:
        failed = response.status_code >= 400
        content = await _read_capped(response, MAX_ERROR_BODY_BYTES if failed else MAX_ANSWER_BYTES, not failed)
        return response.status_code, response.reason_phrase, content


def _network_message(exc: httpx.HTTPError) -> str:
    import httpx

    # Only errors about the far side carry their text; errors about our own
    # request can quote its headers, so they are named by kind alone.
    if isinstance(exc, (httpx.NetworkError, httpx.RemoteProtocolError)):
        return f"connexion impossible ({type(exc).__name__}: {exc})"
    return f"connexion impossible ({type(exc).__name__})"


async def call_json(
    client: HttpClient,
    method: str,
    url: str,
    *,
    provider: str,
    model: str,
    headers: dict[str, str],
    secret: Optional[str],
    body: Optional[dict] = None,
) -> tuple[Any, int]:
    """Sends one request; returns (parsed JSON, elapsed ms) or raises ProviderError.
    The answer is read up to MAX_ANSWER_BYTES and within MODEL_CALL_DEADLINE_S."""
    import httpx  # the first call loads it, with the client

    if not _sendable(headers):
        raise ProviderError(provider, model, "clé API invalide : caractères non autorisés", None, "InvalidApiKey")
    started = time.perf_counter()
    try:
        # The deadline runs from the call's turn, not from its wait for a connection.
        status, reason, content = await _in_turn(
            client, lambda: asyncio.wait_for(_exchange(client, method, url, headers, body), MODEL_CALL_DEADLINE_S)
        )
    except _TooLarge:
        raise ProviderError(
            provider,
            model,
            f"réponse trop volumineuse (plus de {MAX_ANSWER_BYTES // MIB} Mo) : " "abandonnée",
            None,
            "ResponseTooLarge",
        )
    except (asyncio.TimeoutError, httpx.TimeoutException):
        raise ProviderError(
            provider,
            model,
            f"délai dépassé (timeout) : pas de réponse complète du fournisseur " f"en {int(MODEL_CALL_DEADLINE_S)} s",
            None,
            "TimeoutError",
        )
    except UnicodeEncodeError:
        raise ProviderError(provider, model, "clé API invalide : caractères non autorisés", None, "InvalidApiKey")
    except httpx.HTTPError as exc:
        raise ProviderError(provider, model, redact(_network_message(exc), (secret or "",))[:500], None, "NetworkError")
    elapsed = int(round((time.perf_counter() - started) * 1000))
    text = content.decode("utf-8", "replace")
    try:
        data = json.loads(text) if text.strip() else None
    except ValueError:
        data = None
    if status >= 400:
        # Keys out first, then cut: a cut key would no longer match.
        message = redact(error_message_from_body(data, text or reason), (secret or "",))
        raise ProviderError(provider, model, message[:500], status, "HTTPError")
    if data is None:
        raise ProviderError(provider, model, "réponse vide ou illisible du fournisseur", status, "EmptyResponse")
    return data, elapsed


async def post_chat(
    client: HttpClient, url: str, provider: str, req: "ChatRequest", headers: dict[str, str], body: dict
) -> tuple[Any, int]:
    """One chat call of a request: its model names the errors, its key is kept out of them."""
    return await call_json(
        client, "POST", url, provider=provider, model=req.model, headers=headers, secret=req.api_key, body=body
    )
