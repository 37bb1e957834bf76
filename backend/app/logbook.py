"""Bounds what the service writes to its standard error, which the supervisor
appends to its log file: the same message repeated, a flood of lines and very
long lines are held back, and one process never writes more than
MAX_LOG_BYTES there."""
from __future__ import annotations

import logging
import sys
import threading
import time
from typing import Callable, Optional

MAX_LOG_BYTES = 20 * 1024 * 1024
WINDOW_S = 60.0
SAME_PER_WINDOW = 10
LINES_PER_WINDOW = 200
MAX_LINE_CHARS = 4000
CAP_REACHED = "journal du service plafonné : les messages suivants de ce processus ne sont plus écrits\n"


class RateLimit(logging.Filter):
    """Per window: at most SAME_PER_WINDOW records of one message (logger,
    level, text before its arguments) and LINES_PER_WINDOW records in all.
    The first record let through after a held-back stretch says how many were
    held back."""

    def __init__(self, clock: Callable[[], float] = time.monotonic) -> None:
        super().__init__()
        self._clock = clock
        self._lock = threading.Lock()
        self._window_start = clock()
        self._counts: dict[tuple, int] = {}
        self._total = 0
        self._dropped = 0

    def filter(self, record: logging.LogRecord) -> bool:
        key = (record.name, record.levelno, str(record.msg)[:200])
        with self._lock:
            now = self._clock()
            if now - self._window_start >= WINDOW_S:
                self._window_start, self._counts, self._total = now, {}, 0
            seen = self._counts.get(key, 0)
            if seen >= SAME_PER_WINDOW or self._total >= LINES_PER_WINDOW:
                self._counts[key] = seen + 1
                self._dropped += 1
                return False
            self._counts[key] = seen + 1
            self._total += 1
            dropped, self._dropped = self._dropped, 0
        text = record.getMessage()
        if len(text) > MAX_LINE_CHARS:
            text = text[:MAX_LINE_CHARS] + " […]"
        if dropped:
            text = f"({dropped} messages semblables non écrits) {text}"
        record.msg, record.args = text, None
        if record.exc_info and not dropped and seen:
            # A repeated failure shows its trace once per window.
            record.exc_info, record.exc_text = None, None
        return True


class CappedStream:
    """A text stream that stops writing after `cap` bytes, with one last line."""

    def __init__(self, stream, cap: int = MAX_LOG_BYTES) -> None:
        self._stream = stream
        self._cap = cap
        self._written = 0
        self._closed = False
        self._lock = threading.Lock()

    def write(self, text: str) -> int:
        with self._lock:
            if self._closed:
                return len(text)
            size = len(text.encode("utf-8", "replace"))
            if self._written + size > self._cap - len(CAP_REACHED.encode()):
                self._closed = True
                self._stream.write(CAP_REACHED)
            else:
                self._written += size
                self._stream.write(text)
        return len(text)

    def flush(self) -> None:
        try:
            self._stream.flush()
        except (OSError, ValueError):
            pass

    def __getattr__(self, name):
        return getattr(self._stream, name)


_installed: Optional[tuple[CappedStream, RateLimit]] = None


def setup() -> None:
    """The service's own log lines on standard error; the HTTP library's
    only from warnings up, as its lower levels write request details (URLs,
    headers)."""
    log = logging.getLogger("quillastro")
    if not log.handlers:
        handler = logging.StreamHandler(sys.stderr)
        handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
        log.addHandler(handler)
        log.setLevel(logging.INFO)
        log.propagate = False
    for name in ("httpx", "httpcore"):
        logging.getLogger(name).setLevel(logging.WARNING)


def install(loggers: tuple[str, ...] = ("", "quillastro", "uvicorn", "uvicorn.error")) -> None:
    """Routes every log line on standard error through the limits (once per
    process): the service's handlers, uvicorn's, and a root handler for
    libraries' own messages (asyncio's accept errors among them)."""
    global _installed
    if _installed is not None:
        return
    original = sys.stderr
    capped, limit = CappedStream(original), RateLimit()
    _installed = (capped, limit)
    sys.stderr = capped
    root = logging.getLogger()
    if not root.handlers:
        handler = logging.StreamHandler(capped)
        handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
        handler.setLevel(logging.WARNING)
        root.addHandler(handler)
        # Uvicorn's records have their own handler: the new root one must not write them twice.
        logging.getLogger("uvicorn").propagate = False
    for name in loggers:
        for handler in logging.getLogger(name).handlers:
            if isinstance(handler, logging.StreamHandler) and handler.stream in (original, sys.__stderr__, capped):
                handler.setStream(capped)
                handler.addFilter(limit)
