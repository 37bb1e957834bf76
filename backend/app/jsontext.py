"""JSON text written a piece at a time. A turn can hold answers of several
MiB; encoding it in one call would hold the interpreter, and with it the
event loop, for as long. Written here in pieces of about PIECE characters,
the text is exactly what json.dumps writes with the same ensure_ascii."""
from __future__ import annotations

import json
from typing import Any, Iterator

PIECE = 1 << 16

_RAW, _VALUE = 0, 1


def _string(text: str, ascii_only: bool) -> Iterator[str]:
    if len(text) <= PIECE:
        yield json.dumps(text, ensure_ascii=ascii_only)
        return
    yield '"'
    for start in range(0, len(text), PIECE):
        yield json.dumps(text[start : start + PIECE], ensure_ascii=ascii_only)[1:-1]
    yield '"'


def _key(key: Any) -> str:
    # The keys json.dumps accepts, written as it writes them.
    if isinstance(key, str):
        return key
    if key is None or isinstance(key, (bool, int, float)):
        return json.dumps(key)
    raise TypeError(f"keys must be str, int, float, bool or None, not {type(key).__name__}")


def _members(value: dict, ascii_only: bool) -> Iterator[tuple[int, Any]]:
    yield _RAW, "{"
    for i, (key, item) in enumerate(value.items()):
        yield _RAW, ("" if i == 0 else ", ") + json.dumps(_key(key), ensure_ascii=ascii_only) + ": "
        yield _VALUE, item
    yield _RAW, "}"


def _items(value: list | tuple) -> Iterator[tuple[int, Any]]:
    yield _RAW, "["
    for i, item in enumerate(value):
        if i:
            yield _RAW, ", "
        yield _VALUE, item
    yield _RAW, "]"


def pieces(value: Any, ensure_ascii: bool = False) -> Iterator[str]:
    """The JSON text of a value, in pieces of at least PIECE characters but
    the last (nesting is walked without recursion)."""
    stack: list[Iterator[tuple[int, Any]]] = [iter(((_VALUE, value),))]
    buffer: list[str] = []
    size = 0
    while stack:
        token = next(stack[-1], None)
        if token is None:
            stack.pop()
            continue
        kind, item = token
        if kind == _RAW:
            parts: Any = (item,)
        elif isinstance(item, str):
            parts = _string(item, ensure_ascii)
        elif isinstance(item, dict):
            stack.append(_members(item, ensure_ascii))
            continue
        elif isinstance(item, (list, tuple)):
            stack.append(_items(item))
            continue
        else:
            parts = (json.dumps(item),)
        for part in parts:
            buffer.append(part)
            size += len(part)
            if size >= PIECE:
                yield "".join(buffer)
                buffer, size = [], 0
    if buffer:
        yield "".join(buffer)


def dumps(value: Any, ensure_ascii: bool = False) -> str:
    return "".join(pieces(value, ensure_ascii))
