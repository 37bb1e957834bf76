"""Where a key appears in a text, however a provider spelled it when it
quoted the key back: any case, HTML character references, percent-encoding,
backslash escapes, hexadecimal or base64. Every run of FRAGMENT or more of the
key's characters is found in each reading of the text and mapped back to the
characters of the text that spell it."""
from __future__ import annotations

import base64
import binascii
import html.entities
import re
from typing import Callable, Iterator

FRAGMENT = 8
MIN_SECRET = 4

Span = tuple[int, int]

# One escaped character each: numeric and named HTML references,
# percent-encoding, \uXXXX, \u{X…}, \UXXXXXXXX and \xXX.
_ESCAPE = re.compile(
    r"&#[xX](?P<hexref>[0-9a-fA-F]{1,6});?|&#(?P<decref>[0-9]{1,7});?|&(?P<named>[A-Za-z][A-Za-z0-9]{1,31};)"
    r"|%(?P<pct>[0-9a-fA-F]{2})|\\u\{(?P<ubrace>[0-9a-fA-F]{1,6})\}|\\u(?P<u4>[0-9a-fA-F]{4})"
    r"|\\U(?P<u8>[0-9a-fA-F]{8})|\\x(?P<x2>[0-9a-fA-F]{2})"
)
_HEX_RUN = re.compile(r"[0-9a-fA-F]{%d,}" % (2 * FRAGMENT))
_B64_RUN = re.compile(r"[A-Za-z0-9+/_-]{%d,}={0,2}" % ((FRAGMENT * 4 + 2) // 3))
_URL_SAFE = str.maketrans("-_", "+/")


def _escaped_char(match: re.Match) -> str | None:
    kind = match.lastgroup
    value = match.group(kind)
    if kind == "named":
        return html.entities.html5.get(value)
    code = int(value, 10 if kind == "decref" else 16)
    if code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
        return None
    return chr(code)


def _unescaped(text: str) -> tuple[str, Callable[[int], Span]]:
    """The text with every escaped character read, and where each character came from."""
    chars: list[str] = []
    spans: list[Span] = []
    at = 0
    for match in _ESCAPE.finditer(text):
        char = _escaped_char(match)
        if char is None:
            continue
        chars.append(text[at : match.start()])
        spans.extend((i, i + 1) for i in range(at, match.start()))
        chars.append(char)
        spans.extend(match.span() for _ in char)
        at = match.end()
    if not spans:
        return text, lambda i: (i, i + 1)
    chars.append(text[at:])
    spans.extend((i, i + 1) for i in range(at, len(text)))
    return "".join(chars), spans.__getitem__


def _readings(text: str) -> Iterator[tuple[str, Callable[[int], Span]]]:
    """Readings of the text, each with where its characters came from in the text."""
    yield _unescaped(text)
    for run in _HEX_RUN.finditer(text):
        for offset in (0, 1):
            start = run.start() + offset
            digits = text[start : start + (run.end() - start) // 2 * 2]
            yield bytes.fromhex(digits).decode("latin-1"), lambda k, s=start: (s + 2 * k, s + 2 * k + 2)
    for run in _B64_RUN.finditer(text):
        end = run.end()
        for offset in range(4):
            start = run.start() + offset
            body = text[start:end].rstrip("=")
            body = body[:-1] if len(body) % 4 == 1 else body
            try:
                decoded = base64.b64decode((body + "=" * (-len(body) % 4)).translate(_URL_SAFE), validate=True)
            except (binascii.Error, ValueError):
                continue
            # Each byte comes from the group of four characters that holds it.
            yield decoded.decode("latin-1"), lambda k, s=start, e=end: (s + k // 3 * 4, min(e, s + k // 3 * 4 + 4))


def _runs(reading: str, grams: set[str], size: int) -> Iterator[Span]:
    """Where the reading holds runs of `size` or more of the key's characters."""
    starts = set()
    for gram in grams:
        at = reading.find(gram)
        while at >= 0:
            starts.add(at)
            at = reading.find(gram, at + 1)
    current: Span | None = None
    for i in sorted(starts):
        if current is not None and current[1] >= i:
            current = (current[0], i + size)
            continue
        if current is not None:
            yield current
        current = (i, i + size)
    if current is not None:
        yield current


def secret_spans(text: str, secrets: tuple[str, ...]) -> list[Span]:
    """The spans of the text that spell a run of one of the secrets, merged."""
    found: list[Span] = []
    keys = [s.lower() for s in secrets if s and len(s) >= MIN_SECRET]
    if not keys:
        return found
    for reading, origin in _readings(text):
        # Case-folded one character at a time, so that positions still match.
        reading = (
            reading.lower() if reading.isascii() else "".join(c if len(c.lower()) != 1 else c.lower() for c in reading)
        )
        for key in keys:
            size = min(FRAGMENT, len(key))
            grams = {key[i : i + size] for i in range(len(key) - size + 1)}
            found.extend((origin(a)[0], origin(b - 1)[1]) for a, b in _runs(reading, grams, size))
    merged: list[Span] = []
    for start, end in sorted(found):
        if merged and start <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(end, merged[-1][1]))
        else:
            merged.append((start, end))
    return merged


def scrub(text: str, secrets: tuple[str, ...], mask: str) -> str:
    for start, end in reversed(secret_spans(text, secrets)):
        text = text[:start] + mask + text[end:]
    return text
