"""Which model names the local model server serves. A name with a ":" tag is
local whatever the server says; an untagged name is local when the server
lists it, or ever listed it, with or without its implicit ":latest" tag.

Every name the server lists is remembered, in the service's data folder when
it has one: a local name stays local when the server is down, restarting or
not listing it for a moment, and after the program restarts, so that it is
never sent to a cloud provider that shares its prefix. The server is asked
again whenever a name it never listed comes (one request shared by the calls
that wait for it), so that a list it gave empty, or could not give, a moment
ago does not send a name it now serves to the cloud."""
from __future__ import annotations

import asyncio
import importlib
import json
import logging
import os
import time
from pathlib import Path
from typing import Iterable, Optional

from . import ollama
from .http import HttpClient

log = logging.getLogger("quillastro.local")

# The local server answers at once or is not running: a turn never waits long for it.
LIST_TIMEOUT_S = 1.5
MEMORY_FILE = "local-models.json"
# Far above what a machine holds; a longer name is not a model's.
MAX_NAMES = 2000
MAX_NAME_LENGTH = 300


def is_tagged(model_id: str) -> bool:
    return ":" in model_id


def _memory_path() -> Optional[Path]:
    folder = os.environ.get("QUILLASTRO_DATA_DIR")
    return Path(folder) / MEMORY_FILE if folder else None


def _valid(names: Iterable[object]) -> list[str]:
    return [n for n in names if isinstance(n, str) and n and len(n) <= MAX_NAME_LENGTH]


class LocalNames:
    def __init__(self) -> None:
        self._names: frozenset[str] = frozenset()
        # The file the names were read from (read again when the data folder changes).
        self._loaded: Optional[Path] = None
        self._asked_at = float("-inf")
        self._lock: Optional[asyncio.Lock] = None
        self._loop: Optional[asyncio.AbstractEventLoop] = None

    def _load(self) -> None:
        path = _memory_path()
        if path == self._loaded:
            return
        self._loaded, self._names = path, frozenset()
        if path is None or not path.exists():
            return
        try:
            stored = json.loads(path.read_text(encoding="utf-8")).get("names")
            self._names = frozenset(_valid(stored if isinstance(stored, list) else [])[:MAX_NAMES])
        except (OSError, ValueError, AttributeError) as exc:
            log.warning("noms des modèles locaux illisibles (%s)", type(exc).__name__)

    def _save(self) -> None:
        path = self._loaded
        if path is None:
            return
        try:
            path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
            temporary = path.with_name(path.name + ".tmp")
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            with os.fdopen(fd, "w", encoding="utf-8") as out:
                json.dump({"names": sorted(self._names)}, out, ensure_ascii=False)
            os.replace(temporary, path)
        except OSError as exc:  # kept in memory for this run all the same
            log.warning("noms des modèles locaux non enregistrés (%s)", type(exc).__name__)

    def note(self, names: Iterable[str]) -> None:
        """Takes the server's list as it just answered it."""
        self._load()
        added = frozenset(_valid(names)) - self._names
        if added and len(self._names) < MAX_NAMES:
            self._names = frozenset(list(self._names) + sorted(added)[: MAX_NAMES - len(self._names)])
            self._save()

    def serves(self, model_id: str) -> bool:
        if is_tagged(model_id):
            return True
        self._load()
        return model_id in self._names or f"{model_id}:latest" in self._names

    async def refresh(self, client: HttpClient) -> None:
        """Asks the server for its list, unless another call asked it while
        this one waited."""
        waiting_since = time.monotonic()
        # One lock per event loop: a lock waited on in one loop cannot serve another.
        loop = asyncio.get_running_loop()
        if self._loop is not loop or self._lock is None:
            self._loop, self._lock = loop, asyncio.Lock()
        async with self._lock:
            if self._asked_at >= waiting_since:
                return
            # The HTTP library's first import takes longer than the server's answer
            # may: it is loaded first, off the event loop and off the clock.
            await asyncio.to_thread(importlib.import_module, f"{__package__}.client")
            try:
                names = await asyncio.wait_for(ollama.list_models(client, "ollama", None), LIST_TIMEOUT_S)
            except Exception:  # no local server, or one that does not answer: nothing new is local
                names = []
            self._asked_at = time.monotonic()
            self.note(names)


LOCAL = LocalNames()
