"""Provider calls of a turn: each model runs concurrently, reports its answer
on the stream the moment it has it, and may fall back once to another model
of its provider."""
from __future__ import annotations

import logging
import time
from dataclasses import dataclass, field
from typing import Awaitable, Callable, Optional

from ... import providers
from ...pricing import cost_eur
from ...providers import ChatRequest, HttpClient, ProviderError

log = logging.getLogger("quillastro.execution")

Emit = Callable[[dict], Awaitable[None]]
# Set on an answer, and on its model_response event, that stopped at the output-token limit.
OUTPUT_LIMIT_REACHED = "output_limit_reached"


@dataclass
class ModelCall:
    model_id: str
    system: str
    prompt: str
    max_tokens: int
    temperature: Optional[float] = None
    top_p: Optional[float] = None
    thinking_level: Optional[str] = None
    web_search: bool = False
    # What a strategy records about the call beyond its prompt (the trilogue's target note).
    note: Optional[dict] = None


@dataclass
class ModelOutcome:
    model_id: str
    provider: Optional[str]
    served_model: str
    text: str = ""
    reasoning: str = ""
    tokens_in: int = 0
    tokens_out: int = 0
    latency_ms: int = 0
    cost_eur: float = 0.0
    web_search: Optional[str] = None
    # The answer stopped at the output-token limit: its text is a beginning.
    cut: bool = False
    error: Optional[str] = None
    error_type: Optional[str] = None
    is_quota_error: bool = False
    fallback: Optional[dict] = field(default=None)

    @property
    def ok(self) -> bool:
        return self.error is None


def missing_key_message(provider: str) -> str:
    label = providers.PROVIDER_LABELS.get(provider, provider)
    return f"{provider.upper()}_API_KEY not set: aucune clé API {label} dans la requête"


async def _ask(client: HttpClient, provider: str, model: str, call: ModelCall, key: Optional[str]):
    return await providers.chat(
        client,
        provider,
        ChatRequest(
            model=model,
            system=call.system,
            prompt=call.prompt,
            api_key=key,
            temperature=call.temperature,
            top_p=call.top_p,
            max_tokens=call.max_tokens,
            thinking_level=call.thinking_level,
            web_search=call.web_search,
        ),
    )


async def run_model(
    client: HttpClient,
    call: ModelCall,
    keys: dict[str, str],
    index: int,
    emit: Optional[Emit],
    stream_answer: bool = True,
) -> ModelOutcome:
    """One model's answer. With `emit`, its model_error and
    fallback_in_progress events are sent as they happen, and its
    model_response unless `stream_answer` is false."""
    started = time.perf_counter()
    provider = await providers.route(client, call.model_id)
    outcome = ModelOutcome(call.model_id, provider, call.model_id)
    key = keys.get(provider) if provider else None
    try:
        if provider is None:
            raise ProviderError(
                "unknown",
                call.model_id,
                f"fournisseur inconnu pour le modèle « {call.model_id} »",
                None,
                "UnknownProvider",
            )
        if provider != "ollama" and not key:
            raise ProviderError(provider, call.model_id, missing_key_message(provider), None, "MissingApiKey")
        try:
            reply = await _ask(client, provider, call.model_id, call, key)
        except ProviderError as first:
            substitute = providers.fallback_for(provider, call.model_id) if first.allows_fallback else None
            if substitute is None:
                raise
            outcome.fallback = {
                "provider": provider,
                "from_model": call.model_id,
                "to_model": substitute,
                "reason": str(first),
                "attempt": 1,
            }
            log.warning("repli %s -> %s (%s)", call.model_id, substitute, first.status)
            if emit:
                await emit({"type": "fallback_in_progress", **outcome.fallback})
            outcome.served_model = substitute
            try:
                reply = await _ask(client, provider, substitute, call, key)
            except ProviderError as second:
                raise ProviderError.after_fallback(first, second) from None
    except Exception as exc:  # one model's failure, whatever its kind, must not end the turn
        if not isinstance(exc, ProviderError):
            log.warning("réponse inattendue pour %s (%s)", call.model_id, type(exc).__name__)
            exc = ProviderError(
                provider or "unknown",
                outcome.served_model,
                f"réponse inattendue du fournisseur ({type(exc).__name__})",
                None,
                "UnexpectedResponse",
            )
        outcome.error = str(exc)
        outcome.error_type = exc.error_type
        outcome.is_quota_error = exc.is_quota
        # An empty answer or a refusal is billed all the same.
        outcome.tokens_in, outcome.tokens_out = exc.billed
        outcome.cost_eur = cost_eur(outcome.served_model, provider, *exc.billed)
        outcome.latency_ms = int((time.perf_counter() - started) * 1000)
        log.warning("échec du modèle %s : %s", call.model_id, exc.error_type)
        if emit:
            await emit(
                {
                    "type": "model_error",
                    "model_id": call.model_id,
                    "error_type": exc.error_type,
                    "error_message": outcome.error,
                    "index": index,
                    "is_quota_error": exc.is_quota,
                }
            )
        return outcome
    outcome.text = reply.text
    outcome.reasoning = reply.reasoning
    outcome.tokens_in = reply.tokens_in
    outcome.tokens_out = reply.tokens_out
    outcome.web_search = reply.web_search
    outcome.cut = reply.cut
    outcome.latency_ms = int((time.perf_counter() - started) * 1000)
    outcome.cost_eur = cost_eur(outcome.served_model, provider, reply.tokens_in, reply.tokens_out)
    if emit and stream_answer:
        event = {
            "type": "model_response",
            "model_id": call.model_id,
            "response_text": outcome.text,
            "tokens_in": outcome.tokens_in,
            "tokens_out": outcome.tokens_out,
            "latency_ms": outcome.latency_ms,
            "cost_eur": outcome.cost_eur,
        }
        if outcome.reasoning:
            event["reasoning"] = outcome.reasoning
        if outcome.web_search:
            event["web_search"] = outcome.web_search
        if outcome.cut:
            event[OUTPUT_LIMIT_REACHED] = True
        await emit(event)
    return outcome
