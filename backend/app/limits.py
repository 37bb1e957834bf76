"""Limits a real debate never reaches, and their enforcement at the edges of
the service: request bodies, connections and their time-outs. Provider
answers are bounded where they are read (providers/http.py).

The supervisor starts the service with a fixed command line (`python -m
uvicorn app.main:app --host 127.0.0.1 --port 8000`), so no server option can
be passed there. Uvicorn imports this application from inside its own
`Config.load()`; `serving_config()` finds that Config on the import stack and
the start-up hook applies the connection limits to it before uvicorn opens
its socket (uvicorn builds its connection protocol only after the application
has started)."""
from __future__ import annotations

import json
import logging
import sys
from typing import Any, Optional

log = logging.getLogger("quillastro.limits")

MIB = 1024 * 1024
MAX_REQUEST_BODY_BYTES = 32 * MIB
MAX_ANSWER_BYTES = 16 * MIB
MAX_ERROR_BODY_BYTES = 64 * 1024
MODEL_CALL_DEADLINE_S = 1200.0
HEADER_TIMEOUT_S = 10.0
BODY_IDLE_TIMEOUT_S = 30.0
KEEP_ALIVE_S = 5
MAX_CONNECTIONS = 128
# Connections past the cap are still read, so that each is told why in an
# answer it can read and the liveness probe is answered whatever the load;
# past this many more they are refused as they come.
PAST_CAP_CONNECTIONS = 128
# A connection past the cap that has sent nothing in this time is refused unasked.
PAST_CAP_IDLE_S = 0.5
# How long a refused connection is read (and its bytes dropped) before it is
# closed: closed with its request unread, the refusal would be lost to a reset.
REFUSAL_LINGER_S = 2.0
MAX_TURN_INDEX = 1_000_000
MAX_TOKENS = 10_000_000
MAX_MODELS = 8

TOO_LARGE = f"Requête trop volumineuse : le service accepte au plus {MAX_REQUEST_BODY_BYTES // MIB} Mo " "par requête."
TOO_MANY = "Trop de connexions simultanées au service : réessayez dans un instant."


async def _answer(send, status: int, detail: str, extra: Optional[list] = None) -> None:
    body = json.dumps({"detail": detail}, ensure_ascii=False).encode()
    headers = [
        (b"content-type", b"application/json"),
        (b"content-length", str(len(body)).encode()),
        (b"connection", b"close"),
    ] + (extra or [])
    await send({"type": "http.response.start", "status": status, "headers": headers})
    await send({"type": "http.response.body", "body": body})


class BodyLimit:
    """Refuses a request body past MAX_REQUEST_BODY_BYTES with 413, by its
    declared length or, without one, while it arrives."""

    def __init__(self, app, limit: int = MAX_REQUEST_BODY_BYTES) -> None:
        self.app = app
        self.limit = limit

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http":
            return await self.app(scope, receive, send)
        declared = dict(scope["headers"]).get(b"content-length")
        if declared is not None:
            try:
                too_large = int(declared) > self.limit
            except ValueError:
                too_large = False  # the HTTP layer refuses a malformed length
            if too_large:
                return await _answer(send, 413, TOO_LARGE)
            return await self.app(scope, receive, send)
        # No declared length: read the body here, up to the limit, and hand it on.
        chunks, size = [], 0
        while True:
            message = await receive()
            if message["type"] != "http.request":
                return
            size += len(message.get("body", b""))
            if size > self.limit:
                return await _answer(send, 413, TOO_LARGE)
            chunks.append(message.get("body", b""))
            if not message.get("more_body"):
                break
        replayed = False

        async def replay():
            nonlocal replayed
            if not replayed:
                replayed = True
                return {"type": "http.request", "body": b"".join(chunks), "more_body": False}
            return await receive()

        return await self.app(scope, replay, send)


PAST_CAP = "quillastro.past_cap"
LIVENESS_PATH = "/health"


class ConnectionCap:
    """On a connection past the cap, only the liveness probe is served (a busy
    service is not a dead one); any other request is read whole and refused
    with 503 and its message. Inside the loopback guard, so the refusal
    carries the CORS header the page needs to read it."""

    def __init__(self, app) -> None:
        self.app = app

    async def __call__(self, scope, receive, send):
        past_cap = scope["type"] == "http" and PAST_CAP in scope.get("extensions", {})
        if not past_cap or (scope["method"] == "GET" and scope["path"] == LIVENESS_PATH):
            return await self.app(scope, receive, send)
        while True:
            message = await receive()
            if message["type"] != "http.request":
                return  # the client left
            if not message.get("more_body"):
                break
        await _answer(send, 503, TOO_MANY)


def _past_cap(app):
    """The application as a connection past the cap reaches it: marked, and
    closed after its answer, so that it leaves room once served."""

    async def marked(scope, receive, send):
        scope.setdefault("extensions", {})[PAST_CAP] = {}

        async def closing(message):
            if message["type"] == "http.response.start":
                headers = list(message.get("headers", []))
                if not any(name.lower() == b"connection" for name, _ in headers):
                    message = {**message, "headers": headers + [(b"connection", b"close")]}
            await send(message)

        await app(scope, receive, closing)

    return marked


_REFUSAL = (
    b"HTTP/1.1 503 Service Unavailable\r\ncontent-type: application/json\r\nconnection: close\r\n"
    b"content-length: "
    + str(len(json.dumps({"detail": TOO_MANY}).encode())).encode()
    + b"\r\n\r\n"
    + json.dumps({"detail": TOO_MANY}).encode()
)


def limited_protocol(base: type) -> type:
    """The server's HTTP protocol class with a connection cap, a time-out for
    the request headers (from the connection or the end of the previous
    answer) and one for a body that stops arriving. A connection past the
    cap reaches the application marked (ConnectionCap answers it); one past
    PAST_CAP_CONNECTIONS more, or silent for PAST_CAP_IDLE_S, is refused
    unasked."""

    class Limited(base):  # type: ignore[misc, valid-type]
        _refused = False
        _watch = None

        def connection_made(self, transport) -> None:
            super().connection_made(transport)
            self._last_data = self.loop.time()
            self._wait_start = self._last_data
            self._wait_cycle = self.cycle
            self._got_data = False
            past = len(self.connections) - MAX_CONNECTIONS
            if past > PAST_CAP_CONNECTIONS:
                self._refuse()
                return
            if past > 0:
                self.app = _past_cap(self.app)
                self._watch = self.loop.call_later(PAST_CAP_IDLE_S, self._check_idle_past_cap, False)
                return
            self._watch = self.loop.call_later(1.0, self._check)

        def _refuse(self) -> None:
            """The refusal, then the client's bytes read and dropped until it
            closes (or REFUSAL_LINGER_S), so that no reset destroys the answer."""
            self._refused = True
            self.transport.write(_REFUSAL)
            if self.transport.can_write_eof():
                self.transport.write_eof()
                self._watch = self.loop.call_later(REFUSAL_LINGER_S, self.transport.close)
            else:
                self.transport.close()

        def _check_idle_past_cap(self, looked_again: bool) -> None:
            if self.transport is None or self.transport.is_closing() or self._got_data:
                self._watch = self.loop.call_later(1.0, self._check)
            elif not looked_again:
                # Once more after the loop has read its sockets: a request
                # that came while the loop was busy is not taken for silence.
                self._watch = self.loop.call_later(0.01, self._check_idle_past_cap, True)
            else:
                self._refuse()

        def connection_lost(self, exc) -> None:
            if self._watch is not None:
                self._watch.cancel()
            super().connection_lost(exc)

        def eof_received(self):
            if self._refused:
                self.transport.close()
            return super().eof_received()

        def data_received(self, data) -> None:
            if self._refused:
                return
            self._got_data = True
            self._last_data = self.loop.time()
            super().data_received(data)

        def on_response_complete(self) -> None:
            super().on_response_complete()
            self._wait_start = self.loop.time()
            self._wait_cycle = self.cycle

        def _check(self) -> None:
            if self.transport is None or self.transport.is_closing():
                return
            now = self.loop.time()
            cycle = self.cycle
            if cycle is self._wait_cycle:
                # No request headers since the connection or the last answer.
                if now - self._wait_start > HEADER_TIMEOUT_S:
                    self.transport.close()
                    return
            elif (
                getattr(cycle, "more_body", False)
                and not getattr(cycle, "response_complete", True)
                and not getattr(self.flow, "read_paused", False)
                and now - self._last_data > BODY_IDLE_TIMEOUT_S
            ):
                self.transport.close()
                return
            self._watch = self.loop.call_later(1.0, self._check)

    Limited.__name__ = f"Limited{base.__name__}"
    return Limited


def serving_config() -> Optional[Any]:
    """The uvicorn Config that is importing the application, if any."""
    uvicorn = sys.modules.get("uvicorn.config")
    if uvicorn is None:
        return None
    frame = sys._getframe(1)
    while frame is not None:
        owner = frame.f_locals.get("self")
        if isinstance(owner, uvicorn.Config):
            return owner
        frame = frame.f_back
    return None


def apply_server_limits(config: Any) -> None:
    config.timeout_keep_alive = KEEP_ALIVE_S
    base = config.http_protocol_class
    if not getattr(base, "_quillastro_limited", False):
        limited = limited_protocol(base)
        limited._quillastro_limited = True
        config.http_protocol_class = limited
    log.info(
        "limites : %d connexions, en-têtes %ss, corps inactif %ss, requête %d Mo",
        MAX_CONNECTIONS,
        HEADER_TIMEOUT_S,
        BODY_IDLE_TIMEOUT_S,
        MAX_REQUEST_BODY_BYTES // MIB,
    )
