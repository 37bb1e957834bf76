"""Request records of the service contract. Unknown fields are kept (the web
interface may send more than we read); provider keys are excluded from every
representation."""
from __future__ import annotations

from typing import Any, Dict, List, Optional

from pydantic import BaseModel, Extra, Field


class StrategyParams(BaseModel):
    class Config:
        extra = Extra.allow

    action: str = "initial"
    selected_models: Optional[List[str]] = None
    system_prompts: Optional[Dict[str, Optional[str]]] = None
    max_input_tokens_per_model: Optional[int] = None
    max_output_tokens_per_model: Optional[int] = None
    summary_model_id: Optional[str] = None
    enable_summary: Optional[bool] = None
    summary_every_n_turns: Optional[int] = None
    max_summary_tokens: Optional[int] = None
    debate_mode: Optional[str] = None
    model_generation_params: Optional[Dict[str, Any]] = None
    router_auto_adjust_enabled: Optional[bool] = None
    model_aliases: Optional[Dict[str, str]] = None
    anonymize_in_synthesis: Optional[bool] = None
    user_intervention: Optional[str] = None
    user_intervention_target_model_id: Optional[str] = None
    intervention_focus_only: Optional[bool] = None
    synthesis_model_id: Optional[str] = None
    synthesis_mode: Optional[str] = None
    max_synthesis_tokens: Optional[int] = None
    synthesis_generation_params: Optional[Dict[str, Any]] = None


class RunRequest(BaseModel):
    class Config:
        extra = Extra.allow

    session_id: str = Field(..., min_length=1)
    user_message: Optional[str] = None
    strategy_id: str
    profile_id: Optional[str] = None
    strategy_params: StrategyParams = Field(default_factory=StrategyParams)
    max_cycles: Optional[int] = None
    local_budget_tokens: Optional[int] = None
    orchestration_config: Optional[Dict[str, Any]] = None
    target_message_id: Optional[str] = None
    api_keys: Optional[Dict[str, Optional[str]]] = Field(default=None, repr=False)
    strategy_specific_state: Optional[Dict[str, Any]] = None
    locale: Optional[str] = None
    use_web_search: Optional[bool] = None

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


class RestoreRequest(BaseModel):
    class Config:
        extra = Extra.allow

    session_id: str = Field(..., min_length=1)
    strategy_id: Optional[str] = None
    turns: List[Dict[str, Any]] = Field(default_factory=list)
    strategy_specific_state: Optional[Dict[str, Any]] = None


class ModelsRequest(BaseModel):
    api_key: Optional[str] = Field(default=None, repr=False)
