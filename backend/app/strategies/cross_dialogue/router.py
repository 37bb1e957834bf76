"""Adaptive measures of a turn and the router's recommendation of the next
divergence level, from the words the answers share."""
from __future__ import annotations

import re
import time
from typing import Optional

from ...generation import DIVERGENCE

_WORD = re.compile(r"[^\W\d_]{4,}", re.UNICODE)
LEVELS = sorted(DIVERGENCE.values())
HIGH_SIMILARITY = 0.35
LOW_SIMILARITY = 0.10
LOW_DEPTH = 0.15


def _words(text: str) -> set[str]:
    return {w.lower() for w in _WORD.findall(text or "")}


def similarity(a: str, b: str) -> float:
    wa, wb = _words(a), _words(b)
    return len(wa & wb) / len(wa | wb) if wa and wb else 0.0


def mean_similarity(answers: list[str]) -> float:
    """Mean similarity over every pair of answers (0 with fewer than two)."""
    pairs = [(a, b) for i, a in enumerate(answers) for b in answers[i + 1 :]]
    return sum(similarity(a, b) for a, b in pairs) / len(pairs) if pairs else 0.0


def interaction_depth(answer: str, answered: Optional[str]) -> float:
    """Share of the answered reply's words that the answer takes up."""
    target = _words(answered or "")
    return round(len(_words(answer) & target) / len(target), 4) if target else 0.0


def _snap(level: float) -> float:
    return min(LEVELS, key=lambda candidate: abs(candidate - level))


def recommend(turn_index: int, answers: list[str], depths: list[float], level: float) -> dict:
    sim = mean_similarity(answers)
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
