"""Prices of the model answers, from the interface's price table: the file
model_prices.json is a copy of web/core/models/modelPrices.json, so the cost a
session records is the price the model picker shows. Edit the interface's
file and run `make prices` to copy it here; a test fails while they differ."""
from __future__ import annotations

import json
from pathlib import Path
from typing import Optional

TABLE_PATH = Path(__file__).with_name("model_prices.json")


def _pair(value: object, where: str) -> tuple[float, float]:
    if (
        not isinstance(value, list)
        or len(value) != 2
        or not all(isinstance(n, (int, float)) and not isinstance(n, bool) and n >= 0 for n in value)
    ):
        raise ValueError(f"{TABLE_PATH.name}: {where} is not a pair of prices")
    return float(value[0]), float(value[1])


def _load(path: Path) -> dict:
    table = json.loads(path.read_text(encoding="utf-8"))
    return {
        "usd_to_eur": float(table["usdToEur"]),
        "per_million": frozenset(table["perMillionTokens"]),
        "models": {
            provider: {model: _pair(pair, f"{provider}/{model}") for model, pair in rows.items()}
            for provider, rows in table["models"].items()
        },
        "fallbacks": {provider: _pair(pair, provider) for provider, pair in table["providerFallbacks"].items()},
        "unknown": _pair(table["unknownProvider"], "unknownProvider"),
    }


_TABLE = _load(TABLE_PATH)


def price_of(model_id: str, provider: Optional[str]) -> tuple[float, float]:
    """Euros per million tokens (input, output), as the interface prices the
    model: its provider's row, else the provider's fallback, else the price
    of an unknown provider; a local model is free."""
    provider = (provider or "").lower()
    if provider == "ollama":
        return 0.0, 0.0
    rows = _TABLE["models"].get(provider)
    if rows is None:
        pair = _TABLE["unknown"]
    else:
        pair = rows[model_id] if model_id in rows else _TABLE["fallbacks"][provider]
    per_tokens = 1_000_000 if provider in _TABLE["per_million"] else 1_000
    scale = 1_000_000 / per_tokens * _TABLE["usd_to_eur"]
    return pair[0] * scale, pair[1] * scale


def cost_eur(model_id: str, provider: Optional[str], tokens_in: int, tokens_out: int) -> float:
    p_in, p_out = price_of(model_id, provider)
    return round((tokens_in * p_in + tokens_out * p_out) / 1_000_000, 8)


def catalogued(provider: Optional[str], model_id: str) -> bool:
    """Whether the price table, which holds every model of the catalogue, holds this provider's model."""
    return model_id in _TABLE["models"].get((provider or "").lower(), {})
