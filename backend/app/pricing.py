"""Our own price table, euros per million tokens (input, output). Figures are
the providers' public list prices converted at about 0.92 EUR per USD; a model
without a row is priced at its provider's default row."""
from __future__ import annotations

from typing import Optional

PRICES_EUR_PER_MTOK: dict[str, tuple[float, float]] = {
    "gpt-5.5": (1.15, 9.20),
    "gpt-4-turbo": (9.20, 27.60),
    "gpt-4o": (2.30, 9.20),
    "gpt-4o-mini": (0.14, 0.55),
    "claude-opus-4-8": (4.60, 23.00),
    "claude-opus-4-7": (4.60, 23.00),
    "claude-opus-4-6": (4.60, 23.00),
    "claude-opus-4-5-20251101": (4.60, 23.00),
    "claude-sonnet-4-6": (2.76, 13.80),
    "claude-sonnet-4-5-20250929": (2.76, 13.80),
    "claude-haiku-4-5-20251001": (0.92, 4.60),
    "gemini-2.5-flash": (0.28, 2.30),
    "gemini-2.5-flash-lite": (0.09, 0.37),
    "gemini-2.5-pro": (1.15, 9.20),
    "gemini-3.1-pro-preview": (1.84, 11.04),
    "gemini-3-flash-preview": (0.46, 2.76),
    "gemini-3.1-flash-lite-preview": (0.23, 1.38),
    "mistral-large-latest": (0.46, 1.38),
    "mistral-medium-3-5": (0.37, 1.84),
    "mistral-medium": (0.37, 1.84),
    "mistral-small-latest": (0.09, 0.28),
    "magistral-small-latest": (0.46, 1.38),
    "magistral-medium-latest": (1.84, 4.60),
    "grok-3-mini": (0.28, 0.46),
    "grok-3": (2.76, 13.80),
    "grok-4": (2.76, 13.80),
    "grok-4-1-fast-reasoning": (0.18, 0.46),
    "grok-4.20-0309-reasoning": (1.84, 9.20),
    "deepseek-v4-flash": (0.13, 0.26),
    "deepseek-v4-pro": (0.51, 1.01),
    "deepseek-chat": (0.26, 0.39),
    "deepseek-reasoner": (0.26, 0.39),
    "command-r": (0.14, 0.55),
    "command-r-plus": (2.30, 9.20),
    "command-r7b": (0.03, 0.14),
    "command-a-03-2025": (2.30, 9.20),
    "qwen-max": (1.47, 5.89),
    "qwen-plus": (0.37, 1.10),
    "qwen-turbo": (0.05, 0.18),
    "qwen3-235b-a22b": (0.64, 2.58),
    "qwen3-32b": (0.64, 2.58),
    "qwen3-30b-a3b": (0.18, 0.74),
    "qwen3-14b": (0.32, 1.29),
    "qwen2.5-72b-instruct": (1.29, 5.15),
    "jamba-large": (1.84, 7.36),
    "jamba-mini": (0.18, 0.37),
    "kimi-k2.6": (0.55, 2.30),
    "kimi-k2.5": (0.55, 2.30),
}

PROVIDER_DEFAULT_PRICES: dict[str, tuple[float, float]] = {
    "openai": (2.30, 9.20),
    "anthropic": (2.76, 13.80),
    "google": (0.28, 2.30),
    "mistral": (0.46, 1.38),
    "xai": (2.76, 13.80),
    "deepseek": (0.26, 0.39),
    "cohere": (2.30, 9.20),
    "qwen": (0.37, 1.10),
    "moonshot": (0.55, 2.30),
    "ai21": (1.84, 7.36),
    "ollama": (0.0, 0.0),
}


def price_of(model_id: str, provider: Optional[str]) -> tuple[float, float]:
    if model_id in PRICES_EUR_PER_MTOK:
        return PRICES_EUR_PER_MTOK[model_id]
    return PROVIDER_DEFAULT_PRICES.get(provider or "", (0.0, 0.0))


def cost_eur(model_id: str, provider: Optional[str], tokens_in: int, tokens_out: int) -> float:
    p_in, p_out = price_of(model_id, provider)
    return round((tokens_in * p_in + tokens_out * p_out) / 1_000_000, 8)
