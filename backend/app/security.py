"""Loopback guard: the service answers only requests addressed to a loopback
name (against DNS rebinding) and only cross-origin callers it knows. Secret
guard: when the program that launched the service gave it a secret, only
requests carrying a credential made with it reach the data.

Two keys are derived from the run's secret (HKDF-SHA256, empty salt), so that
neither use gives the other away:
- the proof key answers the page's challenge on /health: HMAC-SHA256 of
  "<nonce>\n<start>", which the page checks before it trusts whatever answers
  on the port; `start` is drawn afresh at each start of the service and
  returned beside the proof;
- the request key signs each request: the header
  "Authorization: Quillastro <time>.<nonce>.<mac>" carries the page's clock in
  milliseconds, a fresh nonce (64 hex digits) and the HMAC-SHA256 of
  "<METHOD>\n<path?query>\n<time>\n<nonce>\n<hex SHA-256 of the body>\n<start>".
  A credential passes once, for that request, within CREDENTIAL_WINDOW_S of
  the service's clock, and only in the service start it was made for: the
  nonces seen are kept in memory, so a credential of an earlier start, sent
  or not, would otherwise pass again after a restart."""
from __future__ import annotations

import contextvars
import hashlib
import hmac
import ipaddress
import json
import logging
import os
import re
import secrets
import time
from collections import OrderedDict

from .limits import MAX_REQUEST_BODY_BYTES, TOO_LARGE

log = logging.getLogger("quillastro")

SHELL_ORIGIN = "app://quillastro.localhost"
DEV_ORIGIN = "http://localhost:3000"
ALLOWED_METHODS = "GET, POST, DELETE, OPTIONS"
# Set by the program for each run; a service started by hand without it runs open.
SECRET_VARIABLE = "QUILLASTRO_SERVICE_SECRET"
LIVENESS_PATH = "/health"
CREDENTIAL_SCHEME = "quillastro"
# How far a credential's time may lie from the service's clock (both read the
# same machine's clock); a nonce is remembered for twice as long.
CREDENTIAL_WINDOW_S = 60.0
PROOF_LABEL = b"quillastro service proof"
REQUEST_LABEL = b"quillastro request credential"
REFUSED = "Requête refusée : secret du service absent ou invalide."
_NONCE = re.compile(r"[0-9a-f]{32,128}")
_CREDENTIAL = re.compile(r"([0-9]{1,15})\.([0-9a-f]{64})\.([0-9a-f]{64})")


def take_secret() -> bytes | None:
    # Out of the environment at once, so nothing this process starts inherits it.
    value = os.environ.pop(SECRET_VARIABLE, "")
    return value.encode() if value else None


def derive_key(secret: bytes, label: bytes) -> bytes:
    """HKDF-SHA256 (RFC 5869) of the secret with an empty salt, one block."""
    pseudo_random = hmac.new(b"\0" * hashlib.sha256().digest_size, secret, hashlib.sha256).digest()
    return hmac.new(pseudo_random, label + b"\x01", hashlib.sha256).digest()


SECRET: bytes | None = take_secret()
PROOF_KEY: bytes | None = derive_key(SECRET, PROOF_LABEL) if SECRET else None
REQUEST_KEY: bytes | None = derive_key(SECRET, REQUEST_LABEL) if SECRET else None
# This start of the service: what is signed for one start is worthless in the next.
START = secrets.token_hex(16)

# The Authorization header of the request being served, once the guard found it valid.
_verified: contextvars.ContextVar[str | None] = contextvars.ContextVar("quillastro_verified", default=None)


def carries_secret(authorization: str | None) -> bool:
    """True when the service runs open, or when `authorization` is the credential
    the guard verified for the request being served."""
    if SECRET is None:
        return True
    return authorization is not None and _verified.get() == authorization


def valid_nonce(nonce: str) -> bool:
    return _NONCE.fullmatch(nonce) is not None


def proof_for(nonce: str, start: str = START) -> str | None:
    """HMAC-SHA256 keyed with the proof key over the nonce and this start, in
    hex: the page checks it before it trusts whatever answers on the port,
    and signs its requests for the start it proves."""
    if PROOF_KEY is None:
        return None
    return hmac.new(PROOF_KEY, f"{nonce}\n{start}".encode(), hashlib.sha256).hexdigest()


def request_mac(key: bytes, method: str, target: str, stamp: str, nonce: str, body_digest: str, start: str) -> str:
    """The credential's MAC; `body_digest` is the hex SHA-256 of the body."""
    signed = "\n".join([method.upper(), target, stamp, nonce, body_digest, start])
    return hmac.new(key, signed.encode(), hashlib.sha256).hexdigest()


class SeenNonces:
    """The nonces of the credentials accepted within the window: a second use
    is refused. Kept in the order they came, so the expired ones leave from
    the front."""

    def __init__(self, keep_s: float = 2 * CREDENTIAL_WINDOW_S, clock=time.monotonic) -> None:
        self.keep_s = keep_s
        self.clock = clock
        self.seen: OrderedDict[str, float] = OrderedDict()

    def first_use(self, nonce: str) -> bool:
        now = self.clock()
        while self.seen and next(iter(self.seen.values())) <= now:
            self.seen.popitem(last=False)
        if nonce in self.seen:
            return False
        self.seen[nonce] = now + self.keep_s
        return True


def request_target(scope) -> str:
    """The path and query the client sent, as it signed them."""
    path = scope.get("raw_path") or scope["path"].encode()
    query = scope.get("query_string") or b""
    return (path + (b"?" + query if query else b"")).decode("latin-1")


def parse_credential(authorization: str | None, now_ms: float) -> tuple[str, str, str] | None:
    """(time, nonce, mac) of a well-formed credential whose time lies in the window."""
    scheme, _, value = (authorization or "").partition(" ")
    match = _CREDENTIAL.fullmatch(value.strip()) if scheme.lower() == CREDENTIAL_SCHEME else None
    if match is None or abs(int(match.group(1)) - now_ms) > CREDENTIAL_WINDOW_S * 1000:
        return None
    return match.group(1), match.group(2), match.group(3)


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
    preflights need no credential): without a valid credential only the
    liveness route answers, and nothing else is read or touched. The body is
    read here (the credential covers its digest, bounded as the body limit
    bounds it) and handed on unchanged."""

    def __init__(self, app, seen: SeenNonces | None = None) -> None:
        self.app = app
        self.seen = seen or SeenNonces()

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http" or REQUEST_KEY is None:
            return await self.app(scope, receive, send)
        liveness = scope["method"] == "GET" and scope["path"] == LIVENESS_PATH
        authorization = next((v.decode("latin-1") for k, v in scope["headers"] if k.lower() == b"authorization"), None)
        if liveness and authorization is None:
            return await self.app(scope, receive, send)
        credential = parse_credential(authorization, time.time() * 1000)
        if credential is None:
            return await self._deny(liveness, scope, receive, send)
        too_large = [(b"connection", b"close")]
        declared = dict(scope["headers"]).get(b"content-length", b"0")
        if declared.isdigit() and int(declared) > MAX_REQUEST_BODY_BYTES:
            return await _refuse(send, 413, TOO_LARGE, too_large)
        chunks, size, digest = [], 0, hashlib.sha256()
        while True:
            message = await receive()
            if message["type"] != "http.request":
                return  # the client left
            chunk = message.get("body", b"")
            size += len(chunk)
            if size > MAX_REQUEST_BODY_BYTES:
                return await _refuse(send, 413, TOO_LARGE, too_large)
            chunks.append(chunk)
            digest.update(chunk)
            if not message.get("more_body"):
                break
        body = b"".join(chunks)
        stamp, nonce, mac = credential
        expected = request_mac(
            REQUEST_KEY, scope["method"], request_target(scope), stamp, nonce, digest.hexdigest(), START
        )
        # Checked, then remembered: only a valid credential takes a place among the seen ones.
        if not hmac.compare_digest(mac, expected) or not self.seen.first_use(nonce):
            return await self._deny(liveness, scope, _replay(body, receive), send)
        token = _verified.set(authorization)
        try:
            return await self.app(scope, _replay(body, receive), send)
        finally:
            _verified.reset(token)

    async def _deny(self, liveness, scope, receive, send):
        # The liveness route still answers, as it does without a credential.
        if liveness:
            return await self.app(scope, receive, send)
        return await _refuse(send, 401, REFUSED, [(b"www-authenticate", CREDENTIAL_SCHEME.title().encode())])


def _replay(body: bytes, receive):
    """A receive that gives the body already read, then the client's own messages."""
    sent = False

    async def replayed():
        nonlocal sent
        if not sent:
            sent = True
            return {"type": "http.request", "body": body, "more_body": False}
        return await receive()

    return replayed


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
