"""A turn's events as server-sent events: one "data:" line per event, then
"[DONE]"."""
from __future__ import annotations

import asyncio
from typing import Any, Iterator

from starlette.responses import Response

from .. import jsontext

DONE = "[DONE]"


def event_pieces(payload: Any) -> Iterator[bytes]:
    """The event's "data:" line, in pieces: an event carrying a long answer
    is encoded and sent a piece at a time, the event loop free in between."""
    texts = iter((payload,)) if isinstance(payload, str) else jsontext.pieces(payload)
    text = "data: " + next(texts)
    for following in texts:
        # A lone surrogate in a provider's answer becomes its JSON escape instead of ending the stream.
        yield text.encode("utf-8", "backslashreplace")
        text = following
    yield (text + "\n\n").encode("utf-8", "backslashreplace")


def event_line(payload: Any) -> bytes:
    return b"".join(event_pieces(payload))


class EventStream(Response):
    """The answer of a turn. The turn is already running when this answer
    starts: the provider calls go out while the answer's head is sent. The
    events come from a queue that ends with None; a client that goes away
    stops the turn, so nothing more is spent on it."""

    def __init__(self, events: asyncio.Queue, task: asyncio.Task) -> None:
        # No content-length: the body is as long as the turn.
        self.status_code = 200
        self.background = None
        self.raw_headers = [
            (b"content-type", b"text/event-stream; charset=utf-8"),
            (b"cache-control", b"no-cache"),
            (b"x-accel-buffering", b"no"),
        ]
        self.events = events
        self.task = task

    async def __call__(self, scope, receive, send) -> None:
        async def until_gone() -> None:
            while (await receive())["type"] != "http.disconnect":
                pass

        watcher = asyncio.create_task(until_gone())
        watcher.add_done_callback(lambda w: w.cancelled() or self.task.cancel())
        try:
            await send({"type": "http.response.start", "status": self.status_code, "headers": self.raw_headers})
            while (event := await self.events.get()) is not None:
                for piece in event_pieces(event):
                    await send({"type": "http.response.body", "body": piece, "more_body": True})
                    await asyncio.sleep(0)
            await send({"type": "http.response.body", "body": event_line(DONE), "more_body": False})
        finally:
            watcher.cancel()
            if not self.task.done():
                self.task.cancel()
