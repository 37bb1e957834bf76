"""What a trilogue session's turns say: its three models, the exchanges, the
strategy state handed to the web interface under "cross_trilogue", and the
part of a state sent back that is the trilogue's.

Older sessions may record an answer under the id of the model that stood in
for a failing one; such an answer counts for the model it replaced, so that
the session keeps exactly its three models."""
from __future__ import annotations

from typing import Optional

from ... import metrics
from ...sessions import Session, turn_index_of
from ..cross_dialogue import state as cross_state
from ..cross_dialogue.state import unique_ids

KEY = "cross_trilogue"
MODEL_COUNT = 3
# The turn's own copy of the state leaves out what the turns already hold.
COMPACT_LEAVES_OUT = ("last_responses", "syntheses")


def _step_models(turn: dict) -> list[str]:
    """The model of each generate step, in step order."""
    found = []
    for cycle in turn.get("cycles") or []:
        for step in (cycle or {}).get("steps") or []:
            if not isinstance(step, dict) or step.get("step_type", "generate") != "generate":
                continue
            ids = step.get("model_ids")
            outs = (step.get("output_payload") or {}).get("outputs")
            outs = [outs] if isinstance(outs, dict) else outs if isinstance(outs, list) else []
            if isinstance(ids, list) and ids:
                found.append(ids[0])
            elif outs and isinstance(outs[0], dict):
                found.append(outs[0].get("model_id"))
    return found


def models_from_turns(turns: list[dict]) -> list[str]:
    """The session's models: those a debate turn asked for, else those that
    answered its first debate turn."""
    debates = sorted((t for t in turns if not metrics.is_analysis(t)), key=turn_index_of)
    for turn in reversed(debates):
        asked = unique_ids((turn.get("strategy_params") or {}).get("selected_models"))
        if len(asked) == MODEL_COUNT:
            return asked
    for turn in debates:
        answered = unique_ids(_step_models(turn))
        if answered:
            return answered
    return []


def _credited(responses: dict[str, str], models: list[str]) -> dict[str, str]:
    known = {m: t for m, t in responses.items() if m in models}
    strangers = [t for m, t in responses.items() if m not in models]
    missing = [m for m in models if m not in known]
    if len(strangers) == 1 and len(missing) == 1:
        known[missing[0]] = strangers[0]
    return known


def exchanges(session: Session) -> list[dict]:
    models = session.config.get("selected_models") or []
    return [{**e, "responses": _credited(e["responses"], models)} for e in cross_state.exchanges(session)]


def strategy_state(session: Session) -> dict:
    part = cross_state.strategy_state(session)[session.strategy_id]
    ex = exchanges(session)
    part["last_responses"] = ex[-1]["responses"] if ex else {}
    part["model_ids"] = list(session.config.get("selected_models") or [])
    return {KEY: part}


def compact_state(session: Session) -> dict:
    part = strategy_state(session)[KEY]
    return {KEY: {k: v for k, v in part.items() if k not in COMPACT_LEAVES_OUT}}


def own_part(given: Optional[dict]) -> dict:
    """The trilogue's part of a state the web interface sends back: its
    "cross_trilogue" part or the whole object."""
    if not isinstance(given, dict):
        return {}
    return given[KEY] if isinstance(given.get(KEY), dict) else given
