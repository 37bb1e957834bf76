"""Which model names the local model server serves. A name with a ":" tag is
local whatever the server says; an untagged name is local when the server
lists it, with or without its implicit ":latest" tag. The server's list is
kept a few seconds, so that a turn does not ask for it once per model."""
from __future__ import annotations

import asyncio
import time
from typing import Iterable, Optional

from . import ollama
from .http import HttpClient

LIST_TTL_S = 10.0
# The local server answers at once or is not running: a turn never waits long for it.
LIST_TIMEOUT_S = 1.5


def is_tagged(model_id: str) -> bool:
    return ":" in model_id


class LocalNames:
    def __init__(self) -> None:
        self._names: frozenset[str] = frozenset()
        self._at = float("-inf")
        self._lock: Optional[asyncio.Lock] = None
        self._loop: Optional[asyncio.AbstractEventLoop] = None

    def note(self, names: Iterable[str]) -> None:
        """Takes the server's list as it just answered it."""
        self._names = frozenset(names)
        self._at = time.monotonic()

    def serves(self, model_id: str) -> bool:
        return is_tagged(model_id) or model_id in self._names or f"{model_id}:latest" in self._names

    def _fresh(self) -> bool:
        return time.monotonic() - self._at < LIST_TTL_S

    async def refresh(self, client: HttpClient) -> None:
        if self._fresh():
            return
        # One lock per event loop: a lock waited on in one loop cannot serve another.
        loop = asyncio.get_running_loop()
        if self._loop is not loop or self._lock is None:
            self._loop, self._lock = loop, asyncio.Lock()
        async with self._lock:
            if self._fresh():
                return
            try:
                names = await asyncio.wait_for(ollama.list_models(client, "ollama", None), LIST_TIMEOUT_S)
            except Exception:  # no local server, or one that does not answer: nothing is local but tagged names
                names = []
            self.note(names)


LOCAL = LocalNames()
