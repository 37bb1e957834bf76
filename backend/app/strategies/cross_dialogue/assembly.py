"""Turn assembly: the Turn records (cycles, steps, outputs, metrics) built
from the outcomes of a turn's provider calls."""
from __future__ import annotations

import hashlib
import uuid
from datetime import datetime, timezone
from typing import Optional

from ... import metrics
from .execution import OUTPUT_LIMIT_REACHED, ModelCall, ModelOutcome


def now_iso() -> str:
    return datetime.now(timezone.utc).isoformat().replace("+00:00", "Z")


def _hash(*texts: str) -> str:
    return hashlib.sha256("\x00".join(texts).encode()).hexdigest()[:16]


def model_output(outcome: ModelOutcome) -> dict:
    out = {
        "model_id": outcome.model_id,
        "response_text": outcome.text if outcome.ok else "",
        "reasoning": outcome.reasoning,
        "tokens_in": outcome.tokens_in,
        "tokens_out": outcome.tokens_out,
        "latency_ms": outcome.latency_ms,
        "cost_eur": outcome.cost_eur,
        "error": outcome.error,
        "is_quota_error": outcome.is_quota_error,
        "provider": outcome.provider,
    }
    if outcome.fallback:
        # The answer shown later names who wrote it, and why the asked model did not.
        out["fallback_model_id"] = outcome.served_model
        out["fallback_reason"] = outcome.fallback["reason"]
    if outcome.web_search:
        out["web_search"] = outcome.web_search
    if outcome.cut and outcome.ok:
        out[OUTPUT_LIMIT_REACHED] = True
    return out


def _step(
    step_type: str, model_id: str, frame_id: str, system: str, prompt: str, mode_meta: dict, payload: dict
) -> dict:
    return {
        "step_type": step_type,
        "executor": "llm",
        "model_ids": [model_id],
        "prompt_frame_id": frame_id,
        "input_payload": {"prompt_frame": {"system_prompt": system}, "strategy_params": mode_meta},
        "output_payload": payload,
        "shared_context_hash": _hash(system, prompt),
    }


def _mode_meta(mode: Optional[str], divergence: Optional[float]) -> dict:
    if mode is None:
        return {}
    return {"debate_mode": mode, "debateMode": mode, "divergence_level": divergence}


def debate_turn(
    *,
    turn_index: int,
    strategy_id: str,
    user_message: Optional[str],
    profile_id: Optional[str],
    params_echo: dict,
    calls: list[ModelCall],
    outcomes: list[ModelOutcome],
    summary: Optional[tuple[ModelCall, ModelOutcome]],
    mode: str,
    divergence: float,
    adaptive: Optional[dict],
    recommendations: list[dict],
    latency_ms: int,
    state_part: dict,
) -> dict:
    s_out = summary[1] if summary and summary[1].ok else None
    figures = metrics.turn_metrics(
        sum(o.tokens_in for o in outcomes) + (s_out.tokens_in if s_out else 0),
        sum(o.tokens_out for o in outcomes) + (s_out.tokens_out if s_out else 0),
        sum(o.cost_eur for o in outcomes),
        latency_ms,
    )
    router_metrics = {
        "tokens_total": figures["tokens_total_turn"],
        "tokens_in_total": figures["tokens_in_total_turn"],
        "tokens_out_total": figures["tokens_out_total_turn"],
        "cost_eur_total": figures["cost_eur_turn"],
        "latency_ms_total": latency_ms,
        "tokens_per_model": {o.model_id: o.tokens_in + o.tokens_out for o in outcomes},
        "cost_per_model": {o.model_id: o.cost_eur for o in outcomes},
        "latency_ms_per_model": {o.model_id: o.latency_ms for o in outcomes},
    }
    meta = _mode_meta(mode, divergence)
    steps = []
    for call, outcome in zip(calls, outcomes):
        step_metrics = {
            "tokens_in": outcome.tokens_in,
            "tokens_out": outcome.tokens_out,
            "latency_ms": outcome.latency_ms,
            "cost_eur": outcome.cost_eur,
            **figures,
            "context_summary_performed": False,
            "scoring_only_performed": False,
            "divergence_level": divergence,
            "router_metrics": router_metrics,
        }
        if adaptive is not None:
            step_metrics["adaptive_metrics"] = adaptive
            step_metrics["router_recommendations"] = recommendations
        steps.append(
            _step(
                "generate",
                call.model_id,
                f"{'initial' if turn_index == 0 else 'cross'}-{call.model_id}",
                call.system,
                call.prompt,
                meta,
                {
                    "outputs": [model_output(outcome)],
                    "metrics": step_metrics,
                    "metadata": {"debate_mode": mode, "divergence_level": divergence, "temperature": call.temperature},
                    "debate_mode": mode,
                    "turn_label": f"Tour {turn_index}",
                },
            )
        )
    if s_out is not None:
        call = summary[0]
        steps.append(
            _step(
                "summarize",
                s_out.model_id,
                "context-summary",
                call.system,
                call.prompt,
                meta,
                {
                    "outputs": [],
                    "metrics": {
                        **figures,
                        "tokens_in": s_out.tokens_in,
                        "tokens_out": s_out.tokens_out,
                        "latency_ms": s_out.latency_ms,
                        "cost_eur": s_out.cost_eur,
                        "context_summary_performed": True,
                        "context_summary_model": s_out.model_id,
                        "context_summary": s_out.text,
                        "context_summary_tokens_in": s_out.tokens_in,
                        "context_summary_tokens_out": s_out.tokens_out,
                        "context_summary_cost": s_out.cost_eur,
                        "scoring_only_performed": False,
                    },
                    "metadata": {"debate_mode": mode, "divergence_level": divergence},
                },
            )
        )
    steps[-1]["output_payload"]["strategy_specific_state"] = state_part
    return {
        "turn_index": turn_index,
        "turn_id": str(uuid.uuid4()),
        "created_at": now_iso(),
        "user_message": user_message,
        "strategy_id": strategy_id,
        "profile_id": profile_id,
        "strategy_params": params_echo,
        "cycles": [{"index": 0, "steps": steps}],
    }


def synthesis_turn(
    *,
    turn_index: int,
    strategy_id: str,
    profile_id: Optional[str],
    params_echo: dict,
    call: ModelCall,
    outcome: ModelOutcome,
    mode: str,
    number: int,
    after_turn: int,
    used_summary: bool,
) -> dict:
    figures = metrics.turn_metrics(outcome.tokens_in, outcome.tokens_out, outcome.cost_eur, outcome.latency_ms)
    timestamp = now_iso()
    fields = {
        "action": "generate_synthesis",
        "synthesis_text": outcome.text,
        "synthesis_model_id": outcome.model_id,
        "synthesis_mode": mode,
        "synthesis_id": f"{mode}_{uuid.uuid4().hex[:12]}",
        "synthesis_number": number,
        "synthesis_turn_index": after_turn,
        "synthesis_timestamp": timestamp,
        "synthesis_tokens_in": outcome.tokens_in,
        "synthesis_tokens_out": outcome.tokens_out,
        "synthesis_cost_eur": outcome.cost_eur,
        "synthesis_used_summary": used_summary,
        "synthesis_temperature": call.temperature,
    }
    if outcome.reasoning:
        fields["synthesis_reasoning"] = outcome.reasoning
    if outcome.cut:
        fields[f"synthesis_{OUTPUT_LIMIT_REACHED}"] = True
    step = _step(
        "synthesis",
        outcome.model_id,
        f"synthesis-{mode}",
        call.system,
        call.prompt,
        {},
        {
            "outputs": [model_output(outcome)],
            "metrics": {
                "tokens_in": outcome.tokens_in,
                "tokens_out": outcome.tokens_out,
                "latency_ms": outcome.latency_ms,
                "cost_eur": outcome.cost_eur,
                **figures,
            },
            "metadata": {"synthesis_mode": mode},
        },
    )
    return {
        "turn_index": turn_index,
        "turn_id": str(uuid.uuid4()),
        "created_at": timestamp,
        "user_message": None,
        "strategy_id": strategy_id,
        "profile_id": profile_id,
        "strategy_params": {**params_echo, **fields},
        "cycles": [{"index": 0, "steps": [step]}],
    }


def attach_cumulative(turn: dict, totals: dict) -> None:
    """Writes the session totals (this turn included) into every step's metrics."""
    fields = {k: v for k, v in totals.items() if k != "latency_ms_cumulative"}
    fields["latency_ms_cumulative"] = totals["latency_ms_cumulative"]
    for cycle in turn["cycles"]:
        for step in cycle["steps"]:
            step["output_payload"]["metrics"].update(fields)
