"""The cross dialogue strategies ("cross_dialogue" and its adaptive form):
launch, continue and analysis of a session, from request to result."""
from __future__ import annotations

import asyncio
import logging
import time
from dataclasses import dataclass
from typing import Optional

from ... import metrics, providers
from ...generation import (
    DIVERGENCE,
    SYNTHESIS_MODES,
    debate_generation,
    mode_for_divergence,
    normalize_mode,
    synthesis_temperature,
)
from ...pricing import price_of
from ...providers import HttpClient
from ...schemas import RunRequest
from ...sessions import Session, SessionStore, off_loop, turn_index_of
from ..common import OrchestrationError, StrategyInfo
from . import assembly, prompts, router, state
from .execution import Emit, ModelCall, ModelOutcome, run_model
from .state import unique_ids

log = logging.getLogger("quillastro.cross_dialogue")

NO_STATE = "Aucun état de dialogue trouvé pour la session {}. Session non restaurée sur le service."
UNKNOWN_TARGET = "Le modèle visé par l'intervention ({}) ne participe pas à ce débat."
SYNTHESIS_INPUT_BUDGET = 32000
ALIAS_LETTERS = "ABCDEF"


def letter_aliases(models: list[str]) -> dict[str, str]:
    return {m: f"Modèle {ALIAS_LETTERS[i]}" if i < 6 else f"Modèle {i + 1}" for i, m in enumerate(models)}


@dataclass
class TurnContext:
    """What every model's prompt of a debate turn is built from."""

    models: list[str]
    aliases: dict
    subject: str
    mode: str
    initial: bool
    budget: int
    max_out: int
    exchanges: list[dict]
    summary: Optional[str]
    earlier: list[dict]
    intervention: Optional[str]
    target: Optional[str]
    focus_only: bool

    def intervention_for(self, model: str) -> Optional[str]:
        """The user's intervention when it is addressed to this model."""
        return self.intervention if not self.target or self.target == model else None


class CrossDialogue:
    """The base debate strategy: a debate among the selected models, with
    launch, continue, analysis, summaries, restore and metrics. A strategy
    built on it (the trilogue) overrides the hooks below: the prompt of each
    model, exchanges, depths, turn notes, state and the configuration a
    restore reads."""

    catalogue = (
        StrategyInfo("cross_dialogue", "Dialogue croisé", adaptive=False, min_models=2, max_models=2),
        StrategyInfo("cross_dialogue_adaptive", "Dialogue croisé adaptatif", adaptive=True, min_models=2, max_models=2),
    )

    def __init__(self, info: StrategyInfo, client: HttpClient, store: SessionStore) -> None:
        self.info = info
        self.client = client
        self.store = store

    @property
    def family(self) -> tuple[str, ...]:
        """The strategies whose sessions this one continues: itself and its plain or adaptive twin."""
        return tuple(entry.id for entry in self.catalogue)

    async def run(self, req: RunRequest, emit: Emit) -> dict:
        action = req.strategy_params.action
        async with self.store.lock(req.session_id):
            if action == "initial":
                return await self._initial(req, emit)
            if action == "continue":
                return await self._continue(req, emit)
            if action == "generate_synthesis":
                return await self._synthesis(req, emit)
        raise OrchestrationError(f"Action inconnue : {action}")

    async def restore(self, session_id: str, turns: list, given_state: Optional[dict]) -> dict:
        """Puts a session back from the web interface's turns and strategy
        state; without turns, from the state alone. Every turn index ends up
        held by one record, and analyses the service kept stay when only the
        debate turns are sent."""
        async with self.store.lock(session_id):
            held = self.store.get(session_id)
            kept = [t for t in held.turns if metrics.is_analysis(t)] if held and held.strategy_id in self.family else []
            turns = state.unique_turns(turns, kept)
            config, seed = self._restored_config(given_state, turns)
            if turns or seed:
                self.info.check_restored_model_count(len(config.get("selected_models") or []))
                await off_loop(
                    self.store.replace, Session(session_id, self.info.id, config, turns, {} if turns else seed)
                )
            session = self.store.get(session_id)
        log.info("session restaurée %s (%d tours)", session_id, len(turns))
        return {
            "session_id": session_id,
            "strategy_id": self.info.id,
            "restored": bool(turns or seed),
            "turn_count": len(state.debate_turns(session)) if session else 0,
            "next_turn_index": session.next_turn_index if session else 0,
            "has_strategy_specific_state": session is not None,
            "model_ids": session.config.get("selected_models") if session else [],
        }

    # --- actions -----------------------------------------------------------

    async def _initial(self, req: RunRequest, emit: Emit) -> dict:
        sp = req.strategy_params
        models = unique_ids(sp.selected_models)
        self.info.check_model_count(len(models))
        subject = (req.user_message or getattr(sp, "initial_prompt", None) or "").strip()
        if not subject:
            raise OrchestrationError("Le sujet du débat est vide.")
        config = {"selected_models": models, "system_prompts": sp.system_prompts or {}, "initial_prompt": subject}
        self._update_config(config, req)
        session = Session(req.session_id, req.strategy_id, config)
        return await self._debate_turn(session, req, emit, initial=True)

    async def _continue(self, req: RunRequest, emit: Emit) -> dict:
        session = self._session(req)
        self.info.check_model_count(len(session.config.get("selected_models") or []))
        session.strategy_id = req.strategy_id
        self._update_config(session.config, req)
        return await self._debate_turn(session, req, emit, initial=False)

    async def _synthesis(self, req: RunRequest, emit: Emit) -> dict:
        session = self._session(req)
        sp = req.strategy_params
        model = (sp.synthesis_model_id or "").strip()
        if not model:
            raise OrchestrationError("Aucun modèle d'analyse choisi.")
        mode = sp.synthesis_mode if sp.synthesis_mode in SYNTHESIS_MODES else "balanced"
        config = session.config
        aliases = self._aliases(config, req) if sp.anonymize_in_synthesis else {}
        if sp.anonymize_in_synthesis and not aliases:
            aliases = letter_aliases(config.get("selected_models") or [])
        summary, _ = state.context_summary(session)
        system, prompt, used_summary = prompts.synthesis_prompt(
            mode,
            config.get("initial_prompt") or "",
            self._exchanges(session),
            summary,
            aliases,
            req.locale,
            SYNTHESIS_INPUT_BUDGET,
        )
        call = ModelCall(
            model,
            system,
            prompt,
            max_tokens=sp.max_synthesis_tokens or 4000,
            temperature=synthesis_temperature(model, mode, sp.synthesis_generation_params),
        )
        # The views show an analysis only once it is done: it travels in the complete event alone.
        outcome = await run_model(self.client, call, req.keys(), 0, emit, stream_answer=False)
        if not outcome.ok:
            raise OrchestrationError(outcome.error)
        debate = state.debate_turns(session)
        turn = assembly.synthesis_turn(
            turn_index=session.next_turn_index,
            strategy_id=req.strategy_id,
            profile_id=req.profile_id,
            params_echo=sp.dict(exclude_none=True),
            call=call,
            outcome=outcome,
            mode=mode,
            number=len(state.syntheses(session)) + 1,
            after_turn=max(turn_index_of(t) for t in debate) if debate else 0,
            used_summary=used_summary,
        )
        return await self._commit(session, turn, replace=False)

    # --- hooks ---------------------------------------------------------------

    def _session(self, req: RunRequest) -> Session:
        """The session a continue or an analysis works on."""
        session = self.store.get(req.session_id)
        if session is None or session.strategy_id not in self.family or not self._exchanges(session):
            raise OrchestrationError(NO_STATE.format(req.session_id))
        return session

    def _exchanges(self, session: Session) -> list[dict]:
        return state.exchanges(session)

    def _prompt(self, turn: TurnContext, model: str, system: str) -> tuple[str, Optional[dict]]:
        """The prompt of one model in a debate turn, and its note (none here)."""
        if turn.initial:
            return prompts.initial_prompt(turn.subject, turn.budget, system), None
        other = prompts.rotation(turn.models, model)[0]
        mine = turn.intervention_for(model)
        prompt = prompts.continue_prompt(
            model_id=model,
            other_id=other,
            subject=turn.subject,
            other_reply=latest_reply(turn.exchanges, other),
            own_reply=turn.exchanges[-1]["responses"].get(model),
            earlier=turn.earlier,
            summary=turn.summary,
            intervention=mine,
            focus_only=bool(turn.focus_only and mine),
            mode=turn.mode,
            aliases=turn.aliases,
            budget=turn.budget,
            system=system,
        )
        return prompt, None

    def _depths(
        self,
        calls: list[ModelCall],
        outcomes: list[ModelOutcome],
        previous: list[dict],
        initial: bool,
        read: router.Words,
    ) -> list[float]:
        """Interaction depth of each answer with the reply it answered."""
        models = [c.model_id for c in calls]
        answered = [
            None if initial else latest_reply(previous, models[(i + 1) % len(models)]) for i in range(len(models))
        ]
        return [router.interaction_depth(o.text, a, read) for o, a in zip(outcomes, answered)]

    def _decorate(self, turn: dict, calls: list[ModelCall]) -> None:
        """Adds what a strategy tells about its turn beyond the shared record."""

    def _seal(self, session: Session, turn: dict, turns: list[dict]) -> None:
        """Last changes to a turn before it is stored (turns: the session with it)."""

    def _strategy_state(self, session: Session) -> dict:
        return state.strategy_state(session)

    def _restored_config(self, given_state: Optional[dict], turns: list[dict]) -> tuple[dict, dict]:
        """(config, seed) of a restored session: what the state sent back
        holds, completed from the turns."""
        config, seed = state.seed_from_state(given_state, self.info.id)
        for key, value in state.config_from_turns(turns).items():
            config.setdefault(key, value)
        return config, seed

    # --- the debate turn ---------------------------------------------------

    def _update_config(self, config: dict, req: RunRequest) -> None:
        sp = req.strategy_params
        for key in state.TURN_SETTINGS:
            value = getattr(sp, key)
            if value is not None:
                config[key] = value
        aliases = self._aliases(config, req)
        if aliases:
            config["model_aliases"] = aliases
        elif sp.action == "initial":
            config.pop("model_aliases", None)

    @staticmethod
    def _aliases(config: dict, req: RunRequest) -> dict:
        given = req.strategy_params.model_aliases
        if isinstance(given, dict) and given:
            return {k: v for k, v in given.items() if isinstance(v, str) and v}
        if (req.orchestration_config or {}).get("inter_model_anonymization") == "on":
            return letter_aliases(config.get("selected_models") or [])
        return {}

    def _mode(self, session: Session, req: RunRequest, initial: bool) -> str:
        if not self.info.adaptive:
            return "balanced"
        if not initial and state.setting(session.config, "router_auto_adjust_enabled"):
            rec = state.last_recommendation(session)
            if rec and isinstance(rec.get("recommended_level"), (int, float)):
                return mode_for_divergence(float(rec["recommended_level"]))
        return normalize_mode(req.strategy_params.debate_mode or session.config.get("debate_mode"))

    def _turn_context(self, session: Session, req: RunRequest, mode: str, initial: bool) -> TurnContext:
        config = session.config
        sp = req.strategy_params
        models = config["selected_models"]
        target = sp.user_intervention_target_model_id
        if not initial and target and target not in models:
            raise OrchestrationError(UNKNOWN_TARGET.format(target))
        ex = self._exchanges(session)
        summary, summary_index = state.context_summary(session)
        return TurnContext(
            models=models,
            aliases=config.get("model_aliases") or {},
            subject=config.get("initial_prompt") or "",
            mode=mode,
            initial=initial,
            budget=int(state.setting(config, "max_input_tokens_per_model")),
            max_out=int(state.setting(config, "max_output_tokens_per_model")),
            exchanges=ex,
            summary=summary,
            earlier=[e for e in ex[:-1] if e["turn_index"] > summary_index],
            intervention=(sp.user_intervention or "").strip() or None,
            target=target,
            focus_only=bool(sp.intervention_focus_only),
        )

    def _calls(self, session: Session, req: RunRequest, mode: str, initial: bool) -> list[ModelCall]:
        """One call per model: its system prompt, the strategy's prompt and
        note for it, and the generation settings of the mode."""
        turn = self._turn_context(session, req, mode, initial)
        overrides = session.config.get("model_generation_params") if self.info.adaptive else None
        calls = []
        for model in turn.models:
            others = prompts.rotation(turn.models, model)
            system = prompts.system_prompt(model, others, session.config, turn.aliases, req.locale)
            prompt, note = self._prompt(turn, model, system)
            gen = debate_generation(model, mode, overrides)
            calls.append(
                ModelCall(
                    model,
                    system,
                    prompt,
                    turn.max_out,
                    gen["temperature"],
                    gen["top_p"],
                    gen["thinking_level"],
                    bool(req.use_web_search),
                    note,
                )
            )
        return calls

    def _summary_model(self, config: dict, keys: dict) -> Optional[str]:
        chosen = (config.get("summary_model_id") or "").strip()
        if chosen:
            return chosen
        usable = [
            m
            for m in config["selected_models"]
            if (p := providers.provider_for_model(m)) and (p == "ollama" or p in keys)
        ]
        return min(usable, key=lambda m: sum(price_of(m, providers.provider_for_model(m))), default=None)

    async def _debate_turn(self, session: Session, req: RunRequest, emit: Emit, initial: bool) -> dict:
        config = session.config
        turn_index = 0 if initial else session.next_turn_index
        mode = self._mode(session, req, initial)
        divergence = DIVERGENCE[mode]
        # Prompts quote whole answers and compare their words: built off the event loop.
        calls = await asyncio.to_thread(self._calls, session, req, mode, initial)
        keys = req.keys()
        started = time.perf_counter()
        outcomes = list(await asyncio.gather(*(run_model(self.client, c, keys, i, emit) for i, c in enumerate(calls))))
        all_ok = all(o.ok for o in outcomes)

        previous = self._exchanges(session) if not initial else []
        this = {
            "turn_index": turn_index,
            "intervention": None if initial else req.strategy_params.user_intervention,
            "responses": {o.model_id: o.text for o in outcomes if o.ok},
        }
        summary_model = self._summary_model(config, keys) if state.setting(config, "enable_summary") else None
        summary = None
        debate_count = (0 if initial else len(state.debate_turns(session))) + 1
        if all_ok and summary_model and debate_count % max(1, int(state.setting(config, "summary_every_n_turns"))) == 0:
            summary = await self._summarize(session, req, summary_model, previous + [this], keys)
        latency = int((time.perf_counter() - started) * 1000)

        adaptive, recs = None, []
        if self.info.adaptive:
            depths, recs = await asyncio.to_thread(
                self._measures, calls, outcomes, previous, initial, turn_index, divergence, all_ok
            )
            adaptive = {"interaction_depths": depths, "divergence_adjusted": divergence}

        prior_summary, _ = state.context_summary(session) if not initial else (None, -1)
        new_summary = summary[1].text if summary and summary[1].ok else prior_summary
        echo = {
            **req.strategy_params.dict(exclude_none=True),
            **{k: v for k, v in config.items() if k in state.CONFIG_KEYS},
            "action": req.strategy_params.action,
            "strategy_id": session.strategy_id,
            "enable_summary": bool(state.setting(config, "enable_summary")),
            "summary_every_n_turns": state.setting(config, "summary_every_n_turns"),
            "max_summary_tokens": state.setting(config, "max_summary_tokens"),
            "max_input_tokens_per_model": state.setting(config, "max_input_tokens_per_model"),
            "max_output_tokens_per_model": state.setting(config, "max_output_tokens_per_model"),
            "debate_mode": mode,
            "debateMode": mode,
            "divergence_level": divergence,
            "anonymization_enabled": bool(config.get("model_aliases")),
        }
        if summary_model:
            echo["summary_model_id"] = summary_model
        if recs:
            echo["router_recommendations"] = recs
        turn = assembly.debate_turn(
            turn_index=turn_index,
            strategy_id=session.strategy_id,
            user_message=req.user_message if initial else (req.strategy_params.user_intervention or req.user_message),
            profile_id=req.profile_id,
            params_echo=echo,
            calls=calls,
            outcomes=outcomes,
            summary=summary,
            mode=mode,
            divergence=divergence,
            adaptive=adaptive,
            recommendations=recs,
            latency_ms=latency,
            state_part={session.strategy_id: {"global_summary": new_summary or "", "turn_count": debate_count}},
        )
        self._decorate(turn, calls)
        if not all_ok:
            # The interface discards a turn in which a model failed; keeping it
            # would leave the service one turn ahead of the session on screen.
            totals = metrics.cumulative(session.turns + [turn] if not initial else [turn])
            assembly.attach_cumulative(turn, totals)
            return _result(session, turn, totals, self._strategy_state(session))
        return await self._commit(session, turn, replace=initial)

    async def _summarize(
        self, session: Session, req: RunRequest, model: str, exchanges: list[dict], keys: dict
    ) -> Optional[tuple[ModelCall, ModelOutcome]]:
        config = session.config
        previous, covered = state.context_summary(session)
        fresh = [e for e in exchanges if e["turn_index"] > covered]
        max_tokens = int(state.setting(config, "max_summary_tokens"))
        system, prompt = prompts.summary_prompt(
            previous,
            fresh,
            config.get("initial_prompt") or "",
            max_tokens,
            config.get("model_aliases") or {},
            SYNTHESIS_INPUT_BUDGET,
        )
        call = ModelCall(model, system, prompt, max_tokens=max_tokens, temperature=0.3)
        outcome = await run_model(self.client, call, keys, 0, None)
        if not outcome.ok:
            log.warning("résumé de contexte non effectué (%s)", outcome.error_type)
            return None
        return call, outcome

    def _measures(
        self,
        calls: list[ModelCall],
        outcomes: list[ModelOutcome],
        previous: list[dict],
        initial: bool,
        turn_index: int,
        divergence: float,
        all_ok: bool,
    ) -> tuple[list[float], list[dict]]:
        """The adaptive depths and, when every model answered, the router's recommendation."""
        read = router.reader()
        depths = self._depths(calls, outcomes, previous, initial, read)
        if not all_ok:
            return depths, []
        return depths, [router.recommend(turn_index, [o.text for o in outcomes], depths, divergence, read)]

    async def _commit(self, session: Session, turn: dict, replace: bool) -> dict:
        turns = [turn] if replace else session.turns + [turn]
        totals = metrics.cumulative(turns)
        assembly.attach_cumulative(turn, totals)
        self._seal(session, turn, turns)
        if replace:
            session.turns = [turn]
            session.seed = {}
            await off_loop(self.store.replace, session)
        else:
            await off_loop(self.store.add_turn, session, turn)
        return _result(session, turn, totals, self._strategy_state(session))


def latest_reply(exchanges: list[dict], model: str) -> str:
    for exchange in reversed(exchanges):
        if model in exchange["responses"]:
            return exchange["responses"][model]
    return "(pas encore de réponse)"


# A debate turn carries its own answers: its state does not send them again.
DEBATE_STATE_LEAVES_OUT = ("last_responses",)


def _result(session: Session, turn: dict, totals: dict, strategy_state: dict) -> dict:
    figures = {
        k: v
        for k, v in turn["cycles"][0]["steps"][0]["output_payload"]["metrics"].items()
        if k.endswith("_total_turn") or k == "cost_eur_turn"
    }
    if not metrics.is_analysis(turn):
        strategy_state = {
            key: {k: v for k, v in part.items() if k not in DEBATE_STATE_LEAVES_OUT} if isinstance(part, dict) else part
            for key, part in strategy_state.items()
        }
    return {
        "session_id": session.session_id,
        "strategy_id": session.strategy_id,
        "turn": turn,
        "metrics": metrics.result_metrics(figures, totals),
        "budget": {"tokens_used_total": totals["tokens_total_cumulative"], "cost_used": totals["cost_eur_cumulative"]},
        "output_payload": {"strategy_specific_state": strategy_state},
    }
