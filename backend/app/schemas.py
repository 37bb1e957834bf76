"""Request records of the service contract, checked as schemas before any
provider is called: the fields the service reads have their types (no
coercion) and ranges; every text in a body, unknown fields included, is
valid Unicode and every number finite. Unknown fields are kept (the web
interface may send more than we read); provider keys are excluded from every
representation."""
from __future__ import annotations

import math
from typing import Any, Dict, List, Optional, Union

from pydantic import (
    BaseModel,
    ConstrainedStr,
    Extra,
    Field,
    StrictBool,
    StrictStr,
    ValidationError,
    conint,
    root_validator,
    validator,
)

from .limits import MAX_MODELS, MAX_TOKENS, MAX_TURN_INDEX


Tokens = conint(strict=True, ge=1, le=MAX_TOKENS)
TurnIndex = conint(strict=True, ge=0, le=MAX_TURN_INDEX)
SummaryIndex = conint(strict=True, ge=-1, le=MAX_TURN_INDEX)  # -1: no summary yet
Count = conint(strict=True, ge=0, le=MAX_TURN_INDEX)


ID_MAX_LENGTH = 256
ID_PATTERN = r"^[^\x00-\x1f\x7f]+$"  # no control character: ids reach the log


class Id(ConstrainedStr):
    strict = True
    min_length = 1
    max_length = ID_MAX_LENGTH
    regex = ID_PATTERN


def _printable(path: str) -> str:
    return path.encode("utf-8", "backslashreplace").decode("utf-8") if path else "valeur"


def _bad_value(value: Any) -> Optional[str]:
    """Where in a parsed JSON value a text is not valid Unicode (a lone
    surrogate) or a number is not finite; None when all is well. Iterative,
    so that deep nesting cannot exhaust the stack."""
    stack: list[tuple[str, Any]] = [("", value)]
    while stack:
        path, item = stack.pop()
        if isinstance(item, str):
            try:
                item.encode("utf-8")
            except UnicodeEncodeError:
                return f"{_printable(path)} : texte invalide (caractère de substitution isolé)"
        elif isinstance(item, float):
            if not math.isfinite(item):
                return f"{_printable(path)} : nombre non fini"
        elif isinstance(item, dict):
            for key, sub in item.items():
                name = f"{path}.{key}" if path else str(key)
                if isinstance(key, str):
                    try:
                        key.encode("utf-8")
                    except UnicodeEncodeError:
                        return f"{_printable(path)} : nom de champ invalide (caractère de substitution isolé)"
                stack.append((name, sub))
        elif isinstance(item, list):
            stack.extend((f"{path}[{i}]", sub) for i, sub in enumerate(item))
    return None


def _first_error(exc: ValidationError, *prefix: Any) -> str:
    first = exc.errors()[0]
    where = ".".join(str(p) for p in (*prefix, *first["loc"]) if p != "__root__")
    return f"{where}: {first['msg']}"


class Record(BaseModel):
    """A contract record: unknown fields kept."""

    class Config:
        extra = Extra.allow


class Body(Record):
    """A request body: every text and number in it checked, once, whole."""

    @root_validator(pre=True, skip_on_failure=True)
    def _valid_text_and_numbers(cls, values):
        problem = _bad_value(values)
        if problem:
            raise ValueError(problem)
        return values


class DialogueConfig(Record):
    """The dialogue settings a session keeps (in a request, a turn or a state)."""

    selected_models: Optional[List[Id]] = Field(default=None, max_items=MAX_MODELS)
    system_prompts: Optional[Dict[StrictStr, Optional[StrictStr]]] = None
    initial_prompt: Optional[StrictStr] = None
    max_input_tokens_per_model: Optional[Tokens] = None
    max_output_tokens_per_model: Optional[Tokens] = None
    summary_model_id: Optional[StrictStr] = None
    enable_summary: Optional[StrictBool] = None
    summary_every_n_turns: Optional[Count] = None
    max_summary_tokens: Optional[Tokens] = None
    debate_mode: Optional[StrictStr] = None
    model_generation_params: Optional[Dict[StrictStr, Any]] = None
    router_auto_adjust_enabled: Optional[StrictBool] = None
    model_aliases: Optional[Dict[StrictStr, StrictStr]] = None


class StrategyParams(DialogueConfig):
    action: StrictStr = "initial"
    anonymize_in_synthesis: Optional[StrictBool] = None
    user_intervention: Optional[StrictStr] = None
    user_intervention_target_model_id: Optional[StrictStr] = None
    intervention_focus_only: Optional[StrictBool] = None
    synthesis_model_id: Optional[StrictStr] = None
    synthesis_mode: Optional[StrictStr] = None
    max_synthesis_tokens: Optional[Tokens] = None
    synthesis_generation_params: Optional[Dict[StrictStr, Any]] = None


class StatePart(Record):
    """One strategy's part of a strategy state handed back by the interface."""

    config: Optional[DialogueConfig] = None
    global_summary: Optional[StrictStr] = None
    last_summary_turn_index: Optional[SummaryIndex] = None
    last_responses: Optional[Dict[StrictStr, StrictStr]] = None
    next_turn_index: Optional[TurnIndex] = None


def _check_state(value: Optional[Dict[str, Any]]) -> Optional[Dict[str, Any]]:
    """Each strategy part that is a record must be a valid StatePart."""
    for name, part in (value or {}).items():
        if isinstance(part, dict):
            try:
                StatePart.parse_obj(part)
            except ValidationError as exc:
                raise ValueError(_first_error(exc, name))
    return value


class RunRequest(Body):
    session_id: Id
    user_message: Optional[StrictStr] = None
    strategy_id: Id
    profile_id: Optional[StrictStr] = None
    strategy_params: StrategyParams = Field(default_factory=StrategyParams)
    max_cycles: Optional[Count] = None
    local_budget_tokens: Optional[Count] = None
    orchestration_config: Optional[Dict[StrictStr, Any]] = None
    target_message_id: Optional[StrictStr] = None
    api_keys: Optional[Dict[StrictStr, Optional[StrictStr]]] = Field(default=None, repr=False)
    strategy_specific_state: Optional[Dict[StrictStr, Any]] = None
    locale: Optional[StrictStr] = None
    use_web_search: Optional[StrictBool] = None

    _state = validator("strategy_specific_state", allow_reuse=True)(_check_state)

    def keys(self) -> Dict[str, str]:
        return {p.lower(): k.strip() for p, k in (self.api_keys or {}).items() if isinstance(k, str) and k.strip()}

    def safe_summary(self) -> dict:
        """What may be logged about a request."""
        sp = self.strategy_params
        return {
            "session_id": self.session_id,
            "strategy_id": self.strategy_id,
            "action": sp.action,
            "models": sp.selected_models,
            "providers_with_keys": sorted(self.keys()),
        }


class ModelOutputRecord(Record):
    model_id: Optional[StrictStr] = None
    response_text: Optional[StrictStr] = None
    text: Optional[StrictStr] = None


class StepPayloadRecord(Record):
    outputs: Optional[Union[List[ModelOutputRecord], ModelOutputRecord]] = None
    metrics: Optional[Dict[StrictStr, Any]] = None


class StepRecord(Record):
    step_type: Optional[StrictStr] = None
    output_payload: Optional[StepPayloadRecord] = None


class CycleRecord(Record):
    steps: Optional[List[StepRecord]] = None


class TurnParamsRecord(DialogueConfig):
    action: Optional[StrictStr] = None
    user_intervention: Optional[StrictStr] = None
    router_recommendations: Optional[List[Any]] = None


class TurnRecord(Record):
    """A stored turn as far as the service reads it; the rest is kept as sent."""

    turn_index: Optional[TurnIndex] = None
    user_message: Optional[StrictStr] = None
    strategy_params: Optional[TurnParamsRecord] = None
    cycles: Optional[List[CycleRecord]] = None


class RestoreRequest(Body):
    session_id: Id
    strategy_id: Optional[Id] = None
    turns: List[Dict[StrictStr, Any]] = Field(default_factory=list)
    strategy_specific_state: Optional[Dict[StrictStr, Any]] = None

    _state = validator("strategy_specific_state", allow_reuse=True)(_check_state)

    @validator("turns", each_item=True)
    def _turn(cls, turn):
        # Checked as a record, handed on as sent (unknown fields and all).
        try:
            TurnRecord.parse_obj(turn)
        except ValidationError as exc:
            raise ValueError(_first_error(exc))
        return turn


class ModelsRequest(Body):
    api_key: Optional[StrictStr] = Field(default=None, repr=False)
