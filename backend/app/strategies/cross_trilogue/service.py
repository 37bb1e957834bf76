"""The trilogue strategies ("cross_trilogue" and its adaptive form): three
models answer the subject, then each answers the two others turn after turn.
Launch, continue, analysis, summaries, fallbacks and metrics are the cross
dialogue's; this class adds the three-model prompts, the target notes, the
depths against two replies, the state under "cross_trilogue" and restore."""
from __future__ import annotations

import logging
from dataclasses import dataclass, field
from typing import Optional

from ...generation import debate_generation
from ...metrics import is_analysis
from ...schemas import RunRequest
from ...sessions import Session
from ..cross_dialogue import prompts as cross_prompts
from ..cross_dialogue import router
from ..cross_dialogue import state as cross_state
from ..cross_dialogue.execution import ModelCall, ModelOutcome
from ..cross_dialogue.service import CrossDialogue, OrchestrationError, latest_reply
from . import prompts, state

log = logging.getLogger("quillastro.cross_trilogue")

STRATEGY_IDS = ("cross_trilogue", "cross_trilogue_adaptive")
NOT_THREE = "Un trilogue demande exactement trois modèles différents ({} reçu(s))."
RESTORE_NOT_THREE = (
    "Restauration impossible pour la stratégie {} : trois modèles attendus, "
    "{} trouvé(s) dans les tours et l'état transmis."
)
UNKNOWN_TARGET = "Le modèle visé par l'intervention ({}) ne participe pas à ce trilogue."


@dataclass
class TargetedCall(ModelCall):
    """A model call with its target note: whom it answers and under which budgets."""

    note: dict = field(default_factory=dict)


class CrossTrilogue(CrossDialogue):
    strategy_ids = STRATEGY_IDS
    adaptive_id = "cross_trilogue_adaptive"

    def _check_models(self, models: list[str]) -> None:
        if len(models) != state.MODEL_COUNT:
            raise OrchestrationError(NOT_THREE.format(len(models)))

    def _exchanges(self, session: Session) -> list[dict]:
        return state.exchanges(session)

    def _strategy_state(self, session: Session) -> dict:
        return state.strategy_state(session)

    def _calls(self, session: Session, req: RunRequest, mode: str, initial: bool) -> list[ModelCall]:
        config = session.config
        models = config["selected_models"]
        sp = req.strategy_params
        target = sp.user_intervention_target_model_id
        if not initial and target and target not in models:
            raise OrchestrationError(UNKNOWN_TARGET.format(target))
        aliases = config.get("model_aliases") or {}
        budget = int(cross_state.setting(config, "max_input_tokens_per_model"))
        max_out = int(cross_state.setting(config, "max_output_tokens_per_model"))
        subject = config.get("initial_prompt") or ""
        overrides = config.get("model_generation_params") if self._is_adaptive(session) else None
        ex = self._exchanges(session)
        summary, summary_index = cross_state.context_summary(session)
        earlier = [e for e in ex[:-1] if e["turn_index"] > summary_index]
        intervention = (sp.user_intervention or "").strip() or None
        calls = []
        for model in models:
            others = prompts.rotation(models, model)
            system = cross_prompts.system_prompt(model, others, config, aliases, req.locale)
            budgets = {"max_input_tokens": budget}
            if initial:
                prompt, targets, order = prompts.initial_prompt(subject, budget, system), [], []
            else:
                mine = intervention if not target or target == model else None
                focus = bool(sp.intervention_focus_only and mine)
                own = ex[-1]["responses"].get(model)
                replies = {o: latest_reply(ex, o) for o in others}
                targets = [] if focus else others
                order = prompts.answer_order(targets, own, replies)
                prompt, budgets = prompts.continue_prompt(
                    subject=subject,
                    summary=summary,
                    earlier=earlier,
                    own_reply=own,
                    order=order,
                    replies=replies,
                    intervention=mine,
                    focus_only=focus,
                    mode=mode,
                    aliases=aliases,
                    budget=budget,
                    system=system,
                )
            gen = debate_generation(model, mode, overrides)
            calls.append(
                TargetedCall(
                    model,
                    system,
                    prompt,
                    max_out,
                    gen["temperature"],
                    gen["top_p"],
                    gen["thinking_level"],
                    bool(req.use_web_search),
                    note=prompts.note(model, targets, order, {**budgets, "max_output_tokens": max_out}),
                )
            )
        return calls

    def _depths(
        self, calls: list[ModelCall], outcomes: list[ModelOutcome], previous: list[dict], initial: bool
    ) -> list[float]:
        """Each answer's mean depth with the replies it answered (0 when it
        answered none: the first turn, or the user alone)."""
        depths = []
        for call, outcome in zip(calls, outcomes):
            targets = [] if initial else call.note["targets"]
            each = [router.interaction_depth(outcome.text, latest_reply(previous, t)) for t in targets]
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

    # --- restore -------------------------------------------------------------

    async def restore(self, session_id: str, strategy_id: str, turns: list, given_state: Optional[dict]) -> dict:
        """Puts a session back from the web interface's turns and state; a
        session without both rebuilds its state from the turns alone."""
        config, seed = state.seed_from_state(given_state)
        async with self.store.lock(session_id):
            held = self.store.get(session_id)
            kept = [t for t in held.turns if is_analysis(t)] if held and held.strategy_id in STRATEGY_IDS else []
            turns = state.unique_turns(turns, kept)
            for key, value in cross_state.config_from_turns(turns).items():
                config.setdefault(key, value)
            models = state.models_from_turns(turns) or config.get("selected_models") or []
            if turns or seed:
                if len(models) != state.MODEL_COUNT:
                    raise OrchestrationError(RESTORE_NOT_THREE.format(strategy_id, len(models)))
                config["selected_models"] = models
                self.store.replace(Session(session_id, strategy_id, config, turns, {} if turns else seed))
            session = self.store.get(session_id)
        log.info("trilogue restauré %s (%d tours)", session_id, len(turns))
        return {
            "session_id": session_id,
            "strategy_id": strategy_id,
            "restored": bool(turns or seed),
            "turn_count": len(cross_state.debate_turns(session)) if session else 0,
            "next_turn_index": session.next_turn_index if session else 0,
            "has_strategy_specific_state": session is not None,
            "model_ids": session.config.get("selected_models") if session else [],
        }
