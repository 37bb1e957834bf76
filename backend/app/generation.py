"""Debate modes, analysis modes and the temperatures they resolve to; the
same tables the web interface shows, so that what is sent matches what the
user sees."""
from __future__ import annotations

from typing import Any, Optional

DEBATE_MODES = ("convergent", "constructive", "balanced", "critical", "refutative")
DIVERGENCE = {"convergent": 0.0, "constructive": 0.25, "balanced": 0.5, "critical": 0.75, "refutative": 1.0}
SYNTHESIS_MODES = (
    "meta",
    "balanced",
    "emergent",
    "disagreements",
    "archaeology",
    "prospective",
    "argumentative_evaluation",
    "orientation",
)
SYNTHESIS_DEFAULT_TEMPERATURES = {
    "meta": 0.4,
    "balanced": 0.4,
    "emergent": 0.55,
    "disagreements": 0.3,
    "archaeology": 0.5,
    "prospective": 0.65,
    "argumentative_evaluation": 0.35,
    "orientation": 0.45,
}

_T_STD = (0.85, 0.7, 0.5, 0.3, 0.2)
_T_LOW_REF = (0.85, 0.7, 0.5, 0.3, 0.15)
_T_MISTRAL = (0.68, 0.55, 0.42, 0.28, 0.15)


def _row(temps: tuple, top_p: Optional[float] = None, thinking: Optional[tuple] = None) -> dict:
    row = {}
    for i, mode in enumerate(DEBATE_MODES):
        entry: dict[str, Any] = {"temperature": temps[i]}
        if top_p is not None:
            entry["topP"] = top_p
        if thinking:
            entry["thinkingLevel"] = thinking[i]
        row[mode] = entry
    return row


MODEL_GENERATION_DEFAULTS = {
    "gemini-3-flash": _row((1, 1, 1, 1, 1), 0.95, ("LOW", "LOW", "MEDIUM", "HIGH", "HIGH")),
    "gemini-3-pro": _row(_T_STD, 0.95),
    "gemini-2.5-pro": _row(_T_STD, 0.95),
    "gpt-4o": _row(_T_STD),
    "gpt-4o-mini": _row(_T_LOW_REF),
    "gpt-4-turbo": _row(_T_STD),
    "claude-opus-4-8": _row(_T_STD),
    "claude-opus-4-5-20251101": _row(_T_STD),
    "claude-sonnet-4-6": _row(_T_STD),
    "claude-sonnet-4-5-20250929": _row(_T_STD),
    "claude-haiku-4-5-20251001": _row(_T_LOW_REF),
    "mistral-tiny": _row((0.62, 0.5, 0.35, 0.22, 0.12)),
    "mistral-tiny-latest": _row((0.62, 0.5, 0.35, 0.22, 0.12)),
    "mistral-small-latest": _row((0.67, 0.55, 0.4, 0.25, 0.15)),
    "mixtral-8x7b": _row(_T_MISTRAL),
    "mixtral-8x7b-latest": _row(_T_MISTRAL),
    "mistral-medium": _row(_T_MISTRAL),
    "mistral-medium-3-5": _row(_T_MISTRAL),
    "mistral-medium-latest": _row(_T_MISTRAL),
    "mistral-large-latest": _row((0.68, 0.55, 0.42, 0.3, 0.15)),
    "magistral-small-latest": _row((0.65, 0.53, 0.4, 0.28, 0.15)),
    "magistral-medium-latest": _row(_T_MISTRAL),
    "kimi-k2.6": _row(_T_LOW_REF, 0.95),
    "kimi-k2.5": _row(_T_LOW_REF, 0.95),
    "jamba-large": _row((0.9, 0.7, 0.5, 0.35, 0.2), 1),
    "jamba-mini": _row((0.9, 0.7, 0.5, 0.35, 0.2), 1),
    "default": _row(_T_STD),
}


def table_row(model_id: str) -> str:
    """The row of the tuning tables for a model id: its own, else the row of
    the id it is a release of ("gemini-3-flash" for "gemini-3-flash-preview"),
    else "default"."""
    if model_id in MODEL_GENERATION_DEFAULTS:
        return model_id
    releases = [key for key in MODEL_GENERATION_DEFAULTS if model_id.startswith(key + "-")]
    return max(releases, key=len, default="default")


def normalize_mode(mode: Any) -> str:
    return mode if mode in DEBATE_MODES else "balanced"


def mode_for_divergence(value: float) -> str:
    for bound, mode in ((0.125, "convergent"), (0.375, "constructive"), (0.625, "balanced"), (0.875, "critical")):
        if value <= bound:
            return mode
    return "refutative"


def fixed_temperature(model_id: str) -> Optional[float]:
    if model_id in ("gemini-3-flash-preview", "gpt-5.5", "claude-opus-4-7", "claude-opus-4-8"):
        return 1.0
    if model_id.startswith(("grok-", "command", "cohere-")):
        return 0.7
    return None


def synthesis_fixed_temperature(model_id: str) -> Optional[float]:
    fixed = fixed_temperature(model_id)
    if fixed is not None:
        return fixed
    if model_id.startswith("claude-") and any(k in model_id for k in ("opus-4", "sonnet-4", "haiku-4")):
        return 1.0
    return None


def max_temperature(model_id: str) -> float:
    if model_id.startswith("claude-"):
        return 1.0
    if model_id.startswith(("mistral-", "mixtral-", "magistral-")):
        return 0.7
    return 2.0


def _clamp(model_id: str, value: Any) -> Optional[float]:
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        return None
    return min(max_temperature(model_id), max(0.0, float(value)))


def _number(value: Any) -> Optional[float]:
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def debate_generation(model_id: str, mode: str, overrides: Optional[dict]) -> dict:
    """Temperature, topP and thinking level of a model in a debate mode; a user
    override replaces the table entry whole."""
    entry = None
    if isinstance(overrides, dict) and isinstance(overrides.get(model_id), dict):
        entry = overrides[model_id].get(mode)
    if not isinstance(entry, dict):
        entry = MODEL_GENERATION_DEFAULTS[table_row(model_id)].get(mode) or MODEL_GENERATION_DEFAULTS["default"][mode]
    fixed = fixed_temperature(model_id)
    level = entry.get("thinkingLevel")
    return {
        "temperature": fixed if fixed is not None else _clamp(model_id, entry.get("temperature")),
        "top_p": _number(entry.get("topP")),
        "thinking_level": level if level in ("LOW", "MEDIUM", "HIGH") else None,
    }


def synthesis_temperature(model_id: str, mode: str, params: Optional[dict]) -> Optional[float]:
    fixed = synthesis_fixed_temperature(model_id)
    if fixed is not None:
        return fixed
    entry = None
    if isinstance(params, dict) and isinstance(params.get(model_id), dict):
        entry = params[model_id].get(mode)
    if isinstance(entry, dict) and _number(entry.get("temperature")) is not None:
        return _clamp(model_id, entry["temperature"])
    if table_row(model_id) == "gemini-3-flash" and mode in SYNTHESIS_DEFAULT_TEMPERATURES:
        return 1.0
    default = SYNTHESIS_DEFAULT_TEMPERATURES.get(mode)
    return _clamp(model_id, default) if default is not None else None
