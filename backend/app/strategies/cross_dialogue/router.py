"""Adaptive measures of a turn and the router's recommendation of the next
divergence level, from the words the answers share. Answers can be several
MiB long: the strategies take these measures in a worker thread, each text
read a piece at a time and once per turn (`reader`)."""
from __future__ import annotations

import re
import time
from functools import lru_cache
from typing import Callable, Optional

from ...generation import DIVERGENCE

_WORD = re.compile(r"[^\W\d_]{4,}", re.UNICODE)
LEVELS = sorted(DIVERGENCE.values())
HIGH_SIMILARITY = 0.35
LOW_SIMILARITY = 0.10
LOW_DEPTH = 0.15


PIECE = 1 << 16
Words = Callable[[str], frozenset]


def words(text: str) -> frozenset:
    """The text's words of four letters or more, lower-cased. Read a piece at
    a time, each cut at a space (no word holds one), so that a long text
    never holds the interpreter in one call."""
    text = text or ""
    found: set[str] = set()
    start = 0
    while start < len(text):
        end = text.find(" ", start + PIECE)
        end = len(text) if end < 0 else end
        found.update(map(str.lower, _WORD.findall(text, start, end)))
        start = end
    return frozenset(found)


def reader() -> Words:
    """`words` remembering what it read: one per turn, whose texts are compared several times."""
    return lru_cache(maxsize=None)(words)


def similarity(a: str, b: str, read: Words = words) -> float:
    wa, wb = read(a), read(b)
    return len(wa & wb) / len(wa | wb) if wa and wb else 0.0


def mean_similarity(answers: list[str], read: Words = words) -> float:
    """Mean similarity over every pair of answers (0 with fewer than two)."""
    pairs = [(a, b) for i, a in enumerate(answers) for b in answers[i + 1 :]]
    return sum(similarity(a, b, read) for a, b in pairs) / len(pairs) if pairs else 0.0


def interaction_depth(answer: str, answered: Optional[str], read: Words = words) -> float:
    """Share of the answered reply's words that the answer takes up."""
    target = read(answered or "")
    return round(len(read(answer) & target) / len(target), 4) if target else 0.0


def _snap(level: float) -> float:
    return min(LEVELS, key=lambda candidate: abs(candidate - level))


def recommend(turn_index: int, answers: list[str], depths: list[float], level: float, read: Words = words) -> dict:
    sim = mean_similarity(answers, read)
    mean_depth = sum(depths) / len(depths) if depths else 0.0
    if sim >= HIGH_SIMILARITY:
        recommended = _snap(min(1.0, level + 0.25))
        reasoning = (
            f"Les réponses convergent fortement (similarité {sim:.2f}) : "
            "augmenter la divergence pour relancer le débat."
        )
    elif sim <= LOW_SIMILARITY and mean_depth < LOW_DEPTH and turn_index > 0:
        recommended = _snap(max(0.0, level - 0.25))
        reasoning = (
            f"Les modèles se répondent peu (similarité {sim:.2f}, profondeur {mean_depth:.2f}) : "
            "réduire la divergence pour recentrer l'échange."
        )
    else:
        recommended = _snap(level)
        reasoning = f"Échange équilibré (similarité {sim:.2f}) : conserver le niveau actuel."
    return {
        "turn_index": turn_index,
        "recommended_level": recommended,
        "reasoning": reasoning,
        "previous_level": level,
        "timestamp": int(time.time() * 1000),
    }
