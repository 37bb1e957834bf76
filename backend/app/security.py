"""Loopback guard: the service answers only requests addressed to a loopback
name (against DNS rebinding) and only cross-origin callers it knows. Secret
guard: when the program that launched the service gave it a secret, only
requests carrying that secret reach the data."""
from __future__ import annotations

import hashlib
import hmac
import ipaddress
import json
import logging
import os
import re

log = logging.getLogger("quillastro")

SHELL_ORIGIN = "app://quillastro.localhost"
DEV_ORIGIN = "http://localhost:3000"
ALLOWED_METHODS = "GET, POST, DELETE, OPTIONS"
# Set by the program for each run; a service started by hand without it runs open.
SECRET_VARIABLE = "QUILLASTRO_SERVICE_SECRET"
LIVENESS_PATH = "/health"
_NONCE = re.compile(r"[0-9a-f]{32,128}")


def take_secret() -> bytes | None:
    # Out of the environment at once, so nothing this process starts inherits it.
    value = os.environ.pop(SECRET_VARIABLE, "")
    return value.encode() if value else None


SECRET: bytes | None = take_secret()


def carries_secret(authorization: str | None) -> bool:
    """True when the service runs open, or when the header is "Bearer <secret>"."""
    if SECRET is None:
        return True
    scheme, _, given = (authorization or "").partition(" ")
    return scheme.lower() == "bearer" and hmac.compare_digest(given.strip().encode("latin-1", "replace"), SECRET)


def valid_nonce(nonce: str) -> bool:
    return _NONCE.fullmatch(nonce) is not None


def proof_for(nonce: str) -> str | None:
    """HMAC-SHA256 keyed with the secret's text over the nonce's text, in hex:
    the page checks it before it trusts whatever answers on the port."""
    if SECRET is None:
        return None
    return hmac.new(SECRET, nonce.encode(), hashlib.sha256).hexdigest()


def host_name(host: str) -> str:
    host = host.strip().lower()
    if host.startswith("["):
        return host[1 : host.find("]")] if "]" in host else host
    return host.rsplit(":", 1)[0] if host.count(":") == 1 else host


def is_loopback_host(host: str) -> bool:
    name = host_name(host)
    if name == "localhost":
        return True
    try:
        return ipaddress.ip_address(name).is_loopback
    except ValueError:
        return False


def allowed_origins(host: str) -> set[str]:
    # The service's own origin is the loopback address the request came to.
    return {SHELL_ORIGIN, DEV_ORIGIN, f"http://{host.strip().lower()}"}


class LoopbackGuard:
    def __init__(self, app) -> None:
        self.app = app

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http":
            return await self.app(scope, receive, send)
        headers = {k.decode("latin-1").lower(): v.decode("latin-1") for k, v in scope["headers"]}
        host = headers.get("host", "")
        if not host or not is_loopback_host(host):
            return await _refuse(send, 400, "Hôte non autorisé : le service n'accepte que les adresses locales.")
        origin = headers.get("origin")
        if origin is not None and origin.lower() not in allowed_origins(host):
            return await _refuse(send, 403, "Origine non autorisée.")
        if origin is not None and scope["method"] == "OPTIONS" and "access-control-request-method" in headers:
            return await _preflight(send, origin, headers.get("access-control-request-headers"))
        if origin is None:
            return await self.app(scope, receive, send)

        async def send_with_cors(message):
            if message["type"] == "http.response.start":
                message = dict(message)
                message["headers"] = list(message.get("headers", [])) + [
                    (b"access-control-allow-origin", origin.encode("latin-1")),
                    (b"vary", b"Origin"),
                ]
            await send(message)

        return await self.app(scope, receive, send_with_cors)


class SecretGuard:
    """Inside the loopback guard (so a refusal carries the CORS header and
    preflights never need the secret): without the run's secret only the
    liveness route answers, and nothing else is read or touched."""

    def __init__(self, app) -> None:
        self.app = app

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http" or SECRET is None:
            return await self.app(scope, receive, send)
        if scope["method"] == "GET" and scope["path"] == LIVENESS_PATH:
            return await self.app(scope, receive, send)
        authorization = next((v.decode("latin-1") for k, v in scope["headers"] if k.lower() == b"authorization"), None)
        if not carries_secret(authorization):
            return await _refuse(
                send, 401, "Requête refusée : secret du service absent ou invalide.", [(b"www-authenticate", b"Bearer")]
            )
        return await self.app(scope, receive, send)


class InternalErrors:
    """An unexpected failure answers 500 with its French detail. It sits inside
    the guard, so that answer carries the CORS header like any other and the
    page reads the message instead of seeing a network error."""

    def __init__(self, app) -> None:
        self.app = app

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http":
            return await self.app(scope, receive, send)
        started = False

        async def tracked(message):
            nonlocal started
            if message["type"] == "http.response.start":
                started = True
            await send(message)

        try:
            await self.app(scope, receive, tracked)
        except Exception as exc:
            log.error("erreur interne : %s", type(exc).__name__)
            if not started:
                await _refuse(send, 500, "Erreur interne du service d'orchestration.")


async def _refuse(send, status: int, detail: str, extra_headers=()) -> None:
    body = json.dumps({"detail": detail}).encode()
    await send(
        {
            "type": "http.response.start",
            "status": status,
            "headers": [
                (b"content-type", b"application/json"),
                (b"content-length", str(len(body)).encode()),
                *extra_headers,
            ],
        }
    )
    await send({"type": "http.response.body", "body": body})


async def _preflight(send, origin: str, requested_headers) -> None:
    headers = [
        (b"access-control-allow-origin", origin.encode("latin-1")),
        (b"access-control-allow-methods", ALLOWED_METHODS.encode()),
        (b"access-control-allow-headers", (requested_headers or "Content-Type").encode("latin-1")),
        (b"access-control-max-age", b"600"),
        (b"vary", b"Origin"),
        (b"content-length", b"0"),
    ]
    await send({"type": "http.response.start", "status": 204, "headers": headers})
    await send({"type": "http.response.body", "body": b""})
