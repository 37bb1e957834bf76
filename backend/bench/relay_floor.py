"""What this machine allows a turn at best: a bare ASGI relay on the same
server stack (uvicorn, uvloop, httptools) that forwards a turn's two calls to
the fake provider over kept-alive raw HTTP/1.1 and streams the answers back,
with no validation, orchestration, storage or HTTP library. The turn
benchmark prints its wall time beside the service's, so that the share of
the service itself can be read off.

    uvicorn bench.relay_floor:app   (started by the turn benchmark)
"""
from __future__ import annotations

import asyncio
import json

_connections: dict[str, tuple[asyncio.StreamReader, asyncio.StreamWriter]] = {}


async def _call(port: int, model: str, prompt: str) -> None:
    if model not in _connections:
        _connections[model] = await asyncio.open_connection("127.0.0.1", port)
    reader, writer = _connections[model]
    body = json.dumps({"model": model, "messages": [{"role": "user", "content": prompt}]}).encode()
    writer.write(
        b"POST /openai/v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer sk-floor\r\n"
        b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body)
    )
    head = await reader.readuntil(b"\r\n\r\n")
    length = next(
        int(line.split(b":")[1]) for line in head.split(b"\r\n") if line.lower().startswith(b"content-length")
    )
    json.loads(await reader.readexactly(length))


async def app(scope, receive, send) -> None:
    if scope["type"] != "http":
        return
    raw = b""
    while True:
        message = await receive()
        raw += message.get("body", b"")
        if not message.get("more_body"):
            break
    turn = json.loads(raw)
    await send({"type": "http.response.start", "status": 200, "headers": [(b"content-type", b"text/event-stream")]})

    async def one(model: str) -> None:
        await _call(turn["port"], model, turn["prompt"])
        event = {"type": "model_response", "model_id": model}
        await send({"type": "http.response.body", "body": f"data: {json.dumps(event)}\n\n".encode(), "more_body": True})

    await asyncio.gather(*(one(model) for model in turn["models"]))
    await send({"type": "http.response.body", "body": b'data: {"type": "complete"}\n\ndata: [DONE]\n\n'})
