"""Turn and session metrics.

Definitions that keep the web interface's sums right:
- a debate turn's tokens_*_total_turn count model answers plus the context
  summary, while cost_eur_turn counts the model answers only: the interface
  takes the summary's tokens out of the turn's tokens but adds the summary
  cost on top of cost_eur_turn, so a summary cost inside it would count twice;
- an analysis pseudo-turn's totals are the analysis alone;
- every session total is the sum of its _models, _summaries and _syntheses parts.
"""
from __future__ import annotations

from typing import Iterable

SPLITS = ("models", "summaries", "syntheses")


def _num(value) -> float:
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else 0


def _steps(turn: dict) -> Iterable[dict]:
    for cycle in turn.get("cycles") or []:
        for step in (cycle or {}).get("steps") or []:
            if isinstance(step, dict):
                yield step


def _outputs(payload: dict) -> list:
    outputs = payload.get("outputs")
    if isinstance(outputs, dict):
        return [outputs]
    return outputs if isinstance(outputs, list) else []


def is_analysis(turn: dict) -> bool:
    return (turn.get("strategy_params") or {}).get("action") == "generate_synthesis"


def turn_totals(turn: dict) -> tuple[float, float, float]:
    """(tokens in, tokens out, cost) of a turn, read the way the interface reads them."""
    s_in = s_out = s_cost = 0
    for step in _steps(turn):
        payload = step.get("output_payload")
        if not isinstance(payload, dict):
            continue
        metrics = payload.get("metrics") or {}
        if "tokens_in_total_turn" in metrics:
            return (
                _num(metrics.get("tokens_in_total_turn")),
                _num(metrics.get("tokens_out_total_turn")),
                _num(metrics.get("cost_eur_turn")),
            )
        for out in _outputs(payload):
            if isinstance(out, dict):
                s_in += _num(out.get("tokens_in"))
                s_out += _num(out.get("tokens_out"))
                s_cost += _num(out.get("cost_eur"))
    return s_in, s_out, s_cost


def turn_parts(turn: dict) -> dict[str, tuple[float, float, float]]:
    """The turn's (in, out, cost) for each of models, summaries and syntheses."""
    t_in, t_out, t_cost = turn_totals(turn)
    zero = (0, 0, 0)
    if is_analysis(turn):
        if not (t_in or t_out or t_cost):
            sp = turn.get("strategy_params") or {}
            t_in, t_out, t_cost = (
                _num(sp.get("synthesis_tokens_in")),
                _num(sp.get("synthesis_tokens_out")),
                _num(sp.get("synthesis_cost_eur")),
            )
        return {"models": zero, "summaries": zero, "syntheses": (t_in, t_out, t_cost)}
    summary = zero
    for step in _steps(turn):
        metrics = (step.get("output_payload") or {}).get("metrics") or {}
        if metrics.get("context_summary_performed") is True:
            summary = (
                _num(metrics.get("context_summary_tokens_in")),
                _num(metrics.get("context_summary_tokens_out")),
                _num(metrics.get("context_summary_cost")),
            )
            if any(summary):
                break
    return {"models": (t_in - summary[0], t_out - summary[1], t_cost), "summaries": summary, "syntheses": zero}


def turn_latency(turn: dict) -> float:
    for step in _steps(turn):
        metrics = (step.get("output_payload") or {}).get("metrics") or {}
        if "latency_ms_total_turn" in metrics:
            return _num(metrics["latency_ms_total_turn"])
    return 0


def cumulative(turns: Iterable[dict]) -> dict:
    """The sixteen session totals, plus latency, over the given turns."""
    result = {"latency_ms_cumulative": 0}
    for split in SPLITS:
        for name in ("tokens_in", "tokens_out", "tokens_total", "cost_eur"):
            result[f"{name}_cumulative_{split}"] = 0
    for turn in turns:
        for split, (t_in, t_out, cost) in turn_parts(turn).items():
            result[f"tokens_in_cumulative_{split}"] += t_in
            result[f"tokens_out_cumulative_{split}"] += t_out
            result[f"tokens_total_cumulative_{split}"] += t_in + t_out
            result[f"cost_eur_cumulative_{split}"] += cost
        result["latency_ms_cumulative"] += turn_latency(turn)
    for name in ("tokens_in", "tokens_out", "tokens_total", "cost_eur"):
        result[f"{name}_cumulative"] = sum(result[f"{name}_cumulative_{s}"] for s in SPLITS)
    for key, value in result.items():
        if key.startswith("cost"):
            result[key] = round(value, 8)
    return result


def turn_metrics(tokens_in: int, tokens_out: int, cost: float, latency_ms: int) -> dict:
    return {
        "tokens_in_total_turn": tokens_in,
        "tokens_out_total_turn": tokens_out,
        "tokens_total_turn": tokens_in + tokens_out,
        "cost_eur_turn": round(cost, 8),
        "latency_ms_total_turn": latency_ms,
    }


def result_metrics(turn_figures: dict, totals: dict) -> dict:
    return {
        "tokens_total_cumulative": totals["tokens_total_cumulative"],
        "tokens_total_turn": turn_figures["tokens_total_turn"],
        "tokens_in_cumulative": totals["tokens_in_cumulative"],
        "tokens_in_total_turn": turn_figures["tokens_in_total_turn"],
        "tokens_out_cumulative": totals["tokens_out_cumulative"],
        "tokens_out_total_turn": turn_figures["tokens_out_total_turn"],
        "cost_eur_cumulative": totals["cost_eur_cumulative"],
        "cost_eur_turn": turn_figures["cost_eur_turn"],
        "latency_ms_cumulative": totals["latency_ms_cumulative"],
        "latency_ms_total_turn": turn_figures["latency_ms_total_turn"],
    }
