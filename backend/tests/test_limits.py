"""Limits a real debate never reaches: provider answers (size, time), request
bodies, connections and their time-outs, and the service's log."""
import asyncio
import io
import json
import logging
import select
import socket
import threading
import time
import uuid

import httpx
import pytest
import uvicorn
from fastapi import FastAPI, Request
from uvicorn.protocols.http.h11_impl import H11Protocol

from app import limits, logbook, providers
from app.providers import ChatRequest
from app.providers import client as provider_client
from app.providers import http as provider_http
from app.providers.base import ProviderError
from tests.conftest import KEYS, Service, run_request
from tests.fake_provider import env_for
from tests.page_client import SECRET, SHELL_ORIGIN, challenge, credential, proven_start

MIB = 1024 * 1024


def _body(chunks, delay=0.0):
    async def gen():
        for chunk in chunks:
            if delay:
                await asyncio.sleep(delay)
            yield chunk

    return gen()


def _endless():
    async def gen():
        while True:
            await asyncio.sleep(0.01)
            yield b" " * 1024

    return gen()


ANSWER = b'{"choices": [{"message": {"content": "ok"}}]}'


@pytest.mark.parametrize(
    "reply, kind, text",
    [
        # An answer that keeps growing past the cap, with no declared length.
        (lambda: httpx.Response(200, content=_body([b" " * MIB] * 40)), "ResponseTooLarge", "trop volumineuse"),
        # A declared length past the cap is refused before reading.
        (
            lambda: httpx.Response(200, headers={"content-length": str(40 * MIB)}, content=_body([ANSWER])),
            "ResponseTooLarge",
            "trop volumineuse",
        ),
        # A body that never ends, each byte in time: the overall deadline ends it.
        (lambda: httpx.Response(200, content=_endless()), "TimeoutError", "délai dépassé"),
        # A huge error page is read only as far as its message needs.
        (lambda: httpx.Response(500, content=_body([b"<p>" + b"e" * MIB] * 40)), "HTTPError", "API error 500"),
    ],
    ids=["too-large", "declared-too-large", "endless", "huge-error"],
)
def test_provider_answers_are_bounded_in_size_and_time(monkeypatch, reply, kind, text):
    monkeypatch.setattr(provider_http, "MODEL_CALL_DEADLINE_S", 0.5)

    async def call():
        async with httpx.AsyncClient(transport=httpx.MockTransport(lambda request: reply())) as client:
            return await provider_http.call_json(
                client,
                "POST",
                "http://provider.test/chat",
                provider="openai",
                model="gpt-4o",
                headers={},
                secret=None,
                body={},
            )

    started = time.monotonic()
    with pytest.raises(ProviderError) as failure:
        asyncio.run(call())
    assert failure.value.error_type == kind and text in str(failure.value)
    assert len(str(failure.value)) < 700
    assert time.monotonic() - started < 5


def test_an_answer_within_the_limits_is_read_whole():
    async def call():
        transport = httpx.MockTransport(lambda request: httpx.Response(200, content=_body([ANSWER[:10], ANSWER[10:]])))
        async with httpx.AsyncClient(transport=transport) as client:
            return await provider_http.call_json(
                client,
                "POST",
                "http://provider.test/chat",
                provider="openai",
                model="gpt-4o",
                headers={},
                secret=None,
                body={},
            )

    data, _ = asyncio.run(call())
    assert data["choices"][0]["message"]["content"] == "ok"


def test_calls_past_the_connection_pool_wait_their_turn_and_their_wait_is_not_the_providers_time(
    monkeypatch, fake_server, fake
):
    # A pool of two connections that fails a wait past 0.2 s, and a deadline
    # shorter than the six rounds the twelve calls take.
    monkeypatch.setattr(provider_client, "LIMITS", httpx.Limits(max_connections=2, max_keepalive_connections=2))
    monkeypatch.setattr(provider_client, "TIMEOUT", httpx.Timeout(connect=5.0, read=30.0, write=5.0, pool=0.2))
    monkeypatch.setattr(provider_http, "MODEL_CALL_DEADLINE_S", 1.5)
    for name, value in env_for(fake_server[1].base).items():
        monkeypatch.setenv(name, value)
    fake.reset({"default": {"latency_ms": 300}})

    async def calls():
        client = provider_http.ProviderClient()
        try:
            asked = [
                providers.chat(
                    client, "openai", ChatRequest(model="gpt-4o", system="", prompt=f"q{i}", api_key=KEYS["openai"])
                )
                for i in range(12)
            ]
            return await asyncio.gather(*asked, return_exceptions=True)
        finally:
            await client.aclose()

    replies = asyncio.run(calls())
    assert [r if isinstance(r, Exception) else "ok" for r in replies] == ["ok"] * 12
    assert len(fake.requests) == 12


def test_a_declared_body_past_the_limit_is_refused_before_it_is_read(service):
    with socket.create_connection(("127.0.0.1", service.port), timeout=5) as conn:
        conn.sendall(
            b"POST /api/orchestrator/restore-session HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            b"Origin: app://quillastro.localhost\r\nContent-Type: application/json\r\n"
            b"Content-Length: %d\r\n\r\n{" % (limits.MAX_REQUEST_BODY_BYTES + 1)
        )
        answer = b""
        while chunk := conn.recv(65536):  # the service closes after its answer
            answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 413") and b"access-control-allow-origin: app://quillastro.localhost" in head
    assert "Requête trop volumineuse" in json.loads(body)["detail"]


def test_a_body_without_declared_length_is_refused_past_the_limit(service):
    origin = "app://quillastro.localhost"
    reply = httpx.post(
        service.base + "/api/orchestrator/restore-session",
        timeout=30,
        content=_sync_chunks(limits.MAX_REQUEST_BODY_BYTES + 1),
        headers={"content-type": "application/json", "origin": origin},
    )
    assert reply.status_code == 413 and "Requête trop volumineuse" in reply.json()["detail"]
    assert reply.headers["access-control-allow-origin"] == origin
    assert httpx.get(service.base + "/health").status_code == 200


def _sync_chunks(size):
    step = MIB
    for start in range(0, size, step):
        yield b" " * min(step, size - start)


class _Server:
    """A small app served by uvicorn with the limited protocol, on loopback."""

    def __init__(self):
        api = FastAPI()

        @api.post("/echo")
        async def echo(request: Request):
            return {"size": len(await request.body())}

        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        config = uvicorn.Config(api, log_level="critical", http=limits.limited_protocol(H11Protocol))
        self.server = uvicorn.Server(config)
        self.thread = threading.Thread(target=self.server.run, kwargs={"sockets": [self.sock]}, daemon=True)
        self.thread.start()
        while not self.server.started:
            time.sleep(0.01)

    def connect(self):
        conn = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        return conn

    def stop(self):
        self.server.should_exit = True
        self.thread.join(5)
        self.sock.close()


@pytest.fixture
def limited(monkeypatch):
    monkeypatch.setattr(limits, "HEADER_TIMEOUT_S", 0.5)
    monkeypatch.setattr(limits, "BODY_IDLE_TIMEOUT_S", 0.5)
    monkeypatch.setattr(limits, "MAX_CONNECTIONS", 3)
    server = _Server()
    yield server
    server.stop()


def _closed_within(conn, seconds):
    conn.settimeout(seconds)
    try:
        return conn.recv(1024) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


@pytest.mark.parametrize(
    "sent",
    [
        b"",  # connects and says nothing
        b"POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ",  # headers that never end
        b"POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n0123456789",  # a body that stops
    ],
    ids=["idle", "slow-headers", "stalled-body"],
)
def test_idle_and_slow_connections_are_closed(limited, sent):
    conn = limited.connect()
    conn.sendall(sent)
    assert _closed_within(conn, 4)
    conn.close()


def test_connections_past_the_cap_are_refused_with_a_message(limited):
    held = [limited.connect() for _ in range(3)]
    extra = limited.connect()
    answer = b""
    while chunk := extra.recv(4096):
        answer += chunk
    assert answer.startswith(b"HTTP/1.1 503") and "Trop de connexions".encode() in answer
    for conn in held + [extra]:
        conn.close()
    time.sleep(0.2)
    with limited.connect() as conn:
        conn.sendall(b"POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nab")
        answer = b""
        while b"}" not in answer and (chunk := conn.recv(4096)):
            answer += chunk
        assert answer.startswith(b"HTTP/1.1 200") and answer.endswith(b'{"size":2}')


def test_the_service_applies_its_connection_cap_under_the_fixed_command_line(service):
    held = [socket.create_connection(("127.0.0.1", service.port), timeout=5) for _ in range(limits.MAX_CONNECTIONS + 1)]
    try:
        time.sleep(0.3)
        answered, _, _ = select.select(held, [], [], 1.0)
        answers = [conn.recv(4096) for conn in answered]
    finally:
        for conn in held:
            conn.close()
    assert answers and all(a.startswith(b"HTTP/1.1 503") for a in answers)
    assert held.index(answered[0]) >= limits.MAX_CONNECTIONS - 8  # only the connections past the cap
    time.sleep(0.2)
    assert httpx.get(service.base + "/health").status_code == 200


async def _as_the_page(client, method, target, start, body=b"", **extra):
    """A request as the page sends it: its origin and a credential of its own."""
    headers = {"Origin": SHELL_ORIGIN, "Authorization": credential(method, target, body, start=start)}
    if body:
        headers["Content-Type"] = "application/json"
    return client.build_request(method, target, content=body, headers=headers, **extra)


async def _turn(client, start):
    """One streamed turn: "complete", the refusal as the page reads it, or how the connection broke."""
    body = json.dumps(run_request(str(uuid.uuid4()))).encode()
    request = await _as_the_page(client, "POST", "/api/orchestrator/run/stream", start, body)
    try:
        reply = await client.send(request, stream=True)
        try:
            text = (await reply.aread()).decode()
        finally:
            await reply.aclose()
    except httpx.HTTPError as exc:
        return f"broken: {type(exc).__name__} {exc}"
    if reply.status_code == 200:
        events = [line[6:] for line in text.splitlines() if line.startswith("data: ")]
        complete = events[-1:] == ["[DONE]"] and any(json.loads(e)["type"] == "complete" for e in events[:-1])
        return "complete" if complete else text[-300:]
    detail = json.loads(text).get("detail") if text.startswith("{") else text
    return reply.status_code, detail, reply.headers.get("access-control-allow-origin")


async def _probe(base, start):
    """The page's health probe on a connection of its own, with its 2 s time-out per
    request: the challenge, then the health read with a credential."""
    async with httpx.AsyncClient(base_url=base, timeout=2.0) as client:
        try:
            nonce, start_proved_by = challenge()
            proof = await client.get("/health", params={"nonce": nonce}, headers={"Origin": SHELL_ORIGIN})
            if proof.status_code != 200 or start_proved_by(proof.json()) != start:
                return f"challenge: {proof.status_code} {proof.text}"
            health = await client.send(await _as_the_page(client, "GET", "/health", start))
            return "ok" if health.status_code == 200 and health.json()["status"] == "ok" else health.text
        except httpx.HTTPError as exc:
            return f"challenge or health: {type(exc).__name__} {exc}"


async def _crowd(base, start, turns):
    """`turns` turns at once while the page's probe runs every 0.2 s."""
    probes = []
    async with httpx.AsyncClient(base_url=base, timeout=120, limits=httpx.Limits(max_connections=None)) as client:
        crowd = asyncio.gather(*(_turn(client, start) for _ in range(turns)))
        while not crowd.done():
            probes.append(await _probe(base, start))
            await asyncio.sleep(0.2)
        return await crowd, probes


def test_past_the_connection_cap_a_turn_reads_its_refusal_and_the_health_probe_is_answered(fake_server, tmp_path):
    fake_server[0].reset({"default": {"latency_ms": 2000}})
    svc = Service(tmp_path, fake_server[1].base, QUILLASTRO_SERVICE_SECRET=SECRET)
    try:
        outcomes, probes = asyncio.run(_crowd(svc.base, proven_start(svc.base), 150))
    finally:
        svc.stop()
        fake_server[0].reset()
    refused = (503, limits.TOO_MANY, SHELL_ORIGIN)
    assert [o for o in outcomes if o not in ("complete", refused)] == []
    assert refused in outcomes and outcomes.count("complete") >= limits.MAX_CONNECTIONS - 8
    assert len(probes) >= 5 and [p for p in probes if p != "ok"] == []


def test_garbage_requests_do_not_flood_the_log(service):
    before = service.log_path.stat().st_size
    for _ in range(300):
        with socket.create_connection(("127.0.0.1", service.port), timeout=5) as conn:
            conn.sendall(b"\x16\x03\x01 not http at all\r\n\r\n")
            try:
                conn.recv(1024)
            except OSError:
                pass
    assert httpx.get(service.base + "/health").status_code == 200
    assert service.log_path.stat().st_size - before < 40_000


class _Clock:
    def __init__(self):
        self.now = 0.0

    def __call__(self):
        return self.now


def _record(msg, *args, name="quillastro", level=logging.ERROR):
    return logging.LogRecord(name, level, __file__, 1, msg, args, None)


def test_repeated_messages_are_held_back_then_counted():
    clock = _Clock()
    limit = logbook.RateLimit(clock)
    passed = [limit.filter(_record("échec %s", i)) for i in range(100)]
    assert sum(passed) == logbook.SAME_PER_WINDOW
    others = [limit.filter(_record(f"autre {i}")) for i in range(1000)]
    assert sum(passed) + sum(others) == logbook.LINES_PER_WINDOW
    clock.now += logbook.WINDOW_S
    first = _record("échec %s", "encore")
    assert limit.filter(first) and first.getMessage().startswith("(")
    long = _record("x" * 10_000)
    assert limit.filter(long) and len(long.getMessage()) <= logbook.MAX_LINE_CHARS + 10


def test_the_log_stream_stops_at_its_cap():
    sink = io.StringIO()
    capped = logbook.CappedStream(sink, cap=10_000)
    for _ in range(1000):
        capped.write("ligne de journal répétée\n")
    assert len(sink.getvalue().encode()) <= 10_000 and sink.getvalue().endswith(logbook.CAP_REACHED)
