"""What a session's turns say about the dialogue: the exchanges, the current
context summary, the analyses and the strategy state handed to the web
interface. Derived from the turns so that deleting or restoring turns never
leaves a stale copy behind."""
from __future__ import annotations

from typing import Any, Optional

from ... import metrics
from ...generation import DIVERGENCE, normalize_mode
from ...schemas import DialogueConfig
from ...sessions import Session, turn_index_of

# The configuration a session keeps is what the request schema calls one;
# the launch fixes the models, their prompts, the subject and the aliases,
# every later turn may change the rest.
CONFIG_KEYS = tuple(DialogueConfig.__fields__)
LAUNCH_KEYS = ("selected_models", "system_prompts", "initial_prompt", "model_aliases")
TURN_SETTINGS = tuple(k for k in CONFIG_KEYS if k not in LAUNCH_KEYS)
DEFAULTS = {
    "max_input_tokens_per_model": 8000,
    "max_output_tokens_per_model": 1000,
    "summary_every_n_turns": 3,
    "max_summary_tokens": 800,
    "enable_summary": True,
}


def unique_ids(items) -> list[str]:
    """The non-empty ids of a list, each once, in order."""
    seen: list[str] = []
    for item in items or []:
        if isinstance(item, str) and item.strip() and item not in seen:
            seen.append(item)
    return seen


def setting(config: dict, name: str) -> Any:
    value = config.get(name)
    return DEFAULTS.get(name) if value is None else value


def debate_turns(session: Session) -> list[dict]:
    return [t for t in session.turns if not metrics.is_analysis(t)]


def _outputs_of(turn: dict):
    for cycle in turn.get("cycles") or []:
        for step in (cycle or {}).get("steps") or []:
            if not isinstance(step, dict) or step.get("step_type", "generate") != "generate":
                continue
            payload = step.get("output_payload") or {}
            outs = payload.get("outputs")
            for out in [outs] if isinstance(outs, dict) else outs or []:
                if isinstance(out, dict):
                    yield out


def exchanges(session: Session) -> list[dict]:
    """One entry per debate turn: its index, intervention and answers by model."""
    result = []
    for turn in debate_turns(session):
        responses = {}
        for out in _outputs_of(turn):
            text = out.get("response_text") or out.get("text")
            if out.get("model_id") and isinstance(text, str) and text and not out.get("error"):
                responses[out["model_id"]] = text
        sp = turn.get("strategy_params") or {}
        intervention = sp.get("user_intervention") if sp.get("action") == "continue" else None
        if responses:
            result.append({"turn_index": turn_index_of(turn), "intervention": intervention, "responses": responses})
    if not result and session.seed.get("last_responses"):
        result.append(
            {
                "turn_index": session.next_turn_index - 1,
                "intervention": None,
                "responses": dict(session.seed["last_responses"]),
            }
        )
    return result


def context_summary(session: Session) -> tuple[Optional[str], int]:
    """The latest context summary and the turn index it covers (-1 for none)."""
    for turn in reversed(session.turns):
        for cycle in turn.get("cycles") or []:
            for step in (cycle or {}).get("steps") or []:
                m = ((step or {}).get("output_payload") or {}).get("metrics") or {}
                if m.get("context_summary_performed") is True and isinstance(m.get("context_summary"), str):
                    return m["context_summary"], turn_index_of(turn)
    seeded = session.seed.get("global_summary")
    if isinstance(seeded, str) and seeded:
        return seeded, session.seed.get("last_summary_turn_index", -1)
    return None, -1


def last_recommendation(session: Session) -> Optional[dict]:
    for turn in reversed(debate_turns(session)):
        recs = (turn.get("strategy_params") or {}).get("router_recommendations")
        if isinstance(recs, list) and recs and isinstance(recs[-1], dict):
            return recs[-1]
    return None


def syntheses(session: Session) -> list[dict]:
    records = []
    for turn in session.turns:
        if not metrics.is_analysis(turn):
            continue
        sp = turn.get("strategy_params") or {}
        records.append(
            {
                "synthesis_id": sp.get("synthesis_id"),
                "synthesis_number": sp.get("synthesis_number"),
                "model_id": sp.get("synthesis_model_id") or "",
                "synthesis_mode": sp.get("synthesis_mode"),
                "synthesis_text": sp.get("synthesis_text") or "",
                "timestamp": sp.get("synthesis_timestamp"),
                "turn_index": sp.get("synthesis_turn_index", turn_index_of(turn)),
                "tokens_in": sp.get("synthesis_tokens_in", 0),
                "tokens_out": sp.get("synthesis_tokens_out", 0),
                "cost_eur": sp.get("synthesis_cost_eur", 0),
                "used_summary": bool(sp.get("synthesis_used_summary")),
            }
        )
    return records


def compact_state(session: Session) -> dict:
    """The small state copied into each turn's last step."""
    summary, _ = context_summary(session)
    return {session.strategy_id: {"global_summary": summary or "", "turn_count": len(debate_turns(session))}}


def strategy_state(session: Session) -> dict:
    summary, summary_index = context_summary(session)
    ex = exchanges(session)
    mode = normalize_mode(session.config.get("debate_mode"))
    part = {
        "session_id": session.session_id,
        "strategy_id": session.strategy_id,
        "config": {k: session.config.get(k) for k in CONFIG_KEYS if session.config.get(k) is not None},
        "global_summary": summary or "",
        "last_summary_turn_index": summary_index,
        "turn_count": len(debate_turns(session)),
        "next_turn_index": session.next_turn_index,
        "last_responses": ex[-1]["responses"] if ex else {},
        "syntheses": syntheses(session),
    }
    if session.strategy_id.endswith("_adaptive"):
        rec = last_recommendation(session)
        part["current_divergence"] = DIVERGENCE[mode]
        part["router_recommendations"] = [rec] if rec else []
    return {session.strategy_id: part}


def config_from_turns(turns: list[dict]) -> dict:
    """Rebuilds the dialogue configuration from stored turns (later turns win)."""
    config: dict = {}
    for turn in sorted(turns, key=turn_index_of):
        if metrics.is_analysis(turn):
            continue
        sp = turn.get("strategy_params") or {}
        for key in CONFIG_KEYS:
            if sp.get(key) not in (None, "", [], {}):
                config[key] = sp[key]
        if not config.get("initial_prompt") and sp.get("action") == "initial" and turn.get("user_message"):
            config["initial_prompt"] = turn["user_message"]
    if not config.get("selected_models"):
        seen: list[str] = []
        for turn in turns:
            if metrics.is_analysis(turn):
                continue
            for out in _outputs_of(turn):
                if out.get("model_id") and out["model_id"] not in seen:
                    seen.append(out["model_id"])
        if seen:
            config["selected_models"] = seen
    return config


def seed_from_state(state: Optional[dict], strategy_id: str) -> tuple[dict, dict]:
    """(config, seed) taken from a state the web interface sends back."""
    if not isinstance(state, dict):
        return {}, {}
    part = state.get(strategy_id)
    if not isinstance(part, dict):
        part = next((v for v in state.values() if isinstance(v, dict)), {})
    config = part.get("config") if isinstance(part.get("config"), dict) else {}
    seed = {
        k: part[k]
        for k in ("global_summary", "last_summary_turn_index", "last_responses", "next_turn_index")
        if k in part
    }
    return dict(config), seed


def _same_analysis(held: dict, turn: dict) -> bool:
    ids = [(t.get("strategy_params") or {}).get("synthesis_id") for t in (held, turn)]
    return metrics.is_analysis(held) and ids[0] is not None and ids[0] == ids[1]


def unique_turns(given: list, kept_analyses: list[dict]) -> list[dict]:
    """The turn list of a restore, one record per turn index: a debate turn
    keeps its index (a later copy of it wins); an analysis meeting a taken
    index moves to the next free one rather than replace what holds it; a
    turn without index goes last. When the list holds debate turns and no
    analysis (the views resend their debate turns only), the analyses the
    service kept stay."""
    debates: dict[int, dict] = {}
    analyses, loose = [], []
    for turn in given:
        if not isinstance(turn, dict):
            continue
        index = turn_index_of(turn)
        if index < 0:
            loose.append(turn)
        elif metrics.is_analysis(turn):
            analyses.append(turn)
        else:
            debates[index] = turn
    if not analyses and debates:
        analyses = kept_analyses
    by_index = dict(debates)
    next_free = max([*by_index, *(turn_index_of(t) for t in analyses)], default=-1) + 1
    for turn in analyses:
        held = by_index.get(turn_index_of(turn))
        if held is not None and not _same_analysis(held, turn):
            turn = {**turn, "turn_index": next_free}
            next_free += 1
        by_index[turn_index_of(turn)] = turn
    for turn in loose:
        by_index[next_free] = {**turn, "turn_index": next_free}
        next_free += 1
    return [by_index[i] for i in sorted(by_index)]
