"""The trilogue strategies ("cross_trilogue" and its adaptive form): three
models answer the subject, then each answers the two others turn after turn.
Launch, continue, analysis, summaries, fallbacks, restore and metrics are the
cross dialogue's; this class adds the three-model prompts, the target notes,
the depths against two replies, the state under "cross_trilogue" and the
models a restore finds."""
from __future__ import annotations

import logging
from typing import Optional

from ...sessions import Session
from ..common import StrategyInfo
from ..cross_dialogue import router
from ..cross_dialogue.execution import ModelCall, ModelOutcome
from ..cross_dialogue.prompts import rotation
from ..cross_dialogue.service import CrossDialogue, TurnContext, latest_reply
from ..cross_dialogue.state import unique_ids
from . import prompts, state

log = logging.getLogger("quillastro.cross_trilogue")


class CrossTrilogue(CrossDialogue):
    catalogue = (
        StrategyInfo("cross_trilogue", "Trilogue croisé", adaptive=False, min_models=3, max_models=3),
        StrategyInfo("cross_trilogue_adaptive", "Trilogue croisé adaptatif", adaptive=True, min_models=3, max_models=3),
    )

    def _exchanges(self, session: Session) -> list[dict]:
        return state.exchanges(session)

    def _strategy_state(self, session: Session) -> dict:
        return state.strategy_state(session)

    def _prompt(self, turn: TurnContext, model: str, system: str) -> tuple[str, Optional[dict]]:
        """Each model answers the two others, the reply furthest from its own
        first; its note says whom, in which order and under which budgets."""
        budgets = {"max_input_tokens": turn.budget}
        if turn.initial:
            prompt, targets, order = prompts.initial_prompt(turn.subject, turn.budget, system), [], []
        else:
            others = rotation(turn.models, model)
            mine = turn.intervention_for(model)
            focus = bool(turn.focus_only and mine)
            own = turn.exchanges[-1]["responses"].get(model)
            replies = {o: latest_reply(turn.exchanges, o) for o in others}
            targets = [] if focus else others
            order = prompts.answer_order(targets, own, replies)
            prompt, budgets = prompts.continue_prompt(
                subject=turn.subject,
                summary=turn.summary,
                earlier=turn.earlier,
                own_reply=own,
                order=order,
                replies=replies,
                intervention=mine,
                focus_only=focus,
                mode=turn.mode,
                aliases=turn.aliases,
                budget=turn.budget,
                system=system,
            )
        return prompt, prompts.note(model, targets, order, {**budgets, "max_output_tokens": turn.max_out})

    def _depths(
        self,
        calls: list[ModelCall],
        outcomes: list[ModelOutcome],
        previous: list[dict],
        initial: bool,
        read: router.Words,
    ) -> list[float]:
        """Each answer's mean depth with the replies it answered (0 when it
        answered none: the first turn, or the user alone)."""
        depths = []
        for call, outcome in zip(calls, outcomes):
            targets = [] if initial else call.note["targets"]
            each = [router.interaction_depth(outcome.text, latest_reply(previous, t), read) for t in targets]
            depths.append(round(sum(each) / len(each), 4) if each else 0.0)
        return depths

    def _decorate(self, turn: dict, calls: list[ModelCall]) -> None:
        # Every answer's step carries its own note and, for readers of whole
        # turns, the notes of all three.
        notes = {c.model_id: c.note for c in calls}
        for step in turn["cycles"][0]["steps"]:
            if step["step_type"] == "generate":
                step["output_payload"]["meta"] = {
                    "trilogue": {**notes[step["model_ids"][0]], "targets_used": [dict(n) for n in notes.values()]}
                }
            else:
                # The views take every id a debate step names for one of the
                # session's models, and refuse a session naming a fourth; the
                # summary model stays named in the step's metrics.
                step["model_ids"] = []

    def _seal(self, session: Session, turn: dict, turns: list[dict]) -> None:
        # The state as it stands with this turn, on the turn itself: the views
        # send it back with their turns when they restore the session.
        after = Session(session.session_id, session.strategy_id, session.config, turns, {})
        turn["output_payload"] = {"strategy_specific_state": state.compact_state(after)}

    def _restored_config(self, given_state: Optional[dict], turns: list[dict]) -> tuple[dict, dict]:
        """The three models come from the turns (an answer recorded under a
        stand-in's id counts for the model it replaced), else from the state."""
        part = state.own_part(given_state)
        config, seed = super()._restored_config({state.KEY: part}, turns)
        named = unique_ids(part.get("model_ids"))
        models = (
            state.models_from_turns(turns)
            or (named if len(named) == state.MODEL_COUNT else config.get("selected_models"))
            or []
        )
        config["selected_models"] = models
        return config, seed
