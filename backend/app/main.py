"""Quillastro's local orchestration service (served by uvicorn as app.main:app
on 127.0.0.1)."""
from __future__ import annotations

import asyncio
import json
import logging
import sys
from typing import Any

from fastapi import APIRouter, BackgroundTasks, Body, FastAPI, HTTPException, Request
from fastapi.exceptions import RequestValidationError
from fastapi.responses import JSONResponse, Response

from . import limits, logbook, providers
from .providers import PROVIDER_LABELS, ProviderError
from .providers.http import ProviderClient
from .schemas import ModelsRequest, RestoreRequest, RunRequest
from . import security
from .security import InternalErrors, LoopbackGuard, SecretGuard
from .sessions import Session, SessionStore, StorageError, store_from_environment, turn_index_of
from .strategies.cross_dialogue import state
from .strategies.cross_dialogue.service import STRATEGY_IDS, CrossDialogue, OrchestrationError
from .strategies.cross_trilogue.service import STRATEGY_IDS as TRILOGUE_IDS, CrossTrilogue

log = logging.getLogger("quillastro")
if not log.handlers:
    _handler = logging.StreamHandler(sys.stderr)
    _handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
    log.addHandler(_handler)
    log.setLevel(logging.INFO)
    log.propagate = False
# Client libraries must never write request details (URLs, headers) to the log.
for _name in ("httpx", "httpcore"):
    logging.getLogger(_name).setLevel(logging.WARNING)

STRATEGIES = [
    {
        "id": "cross_dialogue",
        "name": "Dialogue croisé",
        "adaptive": False,
        "min_models": 2,
        "max_models": 2,
        "actions": ["initial", "continue", "generate_synthesis"],
    },
    {
        "id": "cross_dialogue_adaptive",
        "name": "Dialogue croisé adaptatif",
        "adaptive": True,
        "min_models": 2,
        "max_models": 2,
        "actions": ["initial", "continue", "generate_synthesis"],
    },
    {
        "id": "cross_trilogue",
        "name": "Trilogue croisé",
        "adaptive": False,
        "min_models": 3,
        "max_models": 3,
        "actions": ["initial", "continue", "generate_synthesis"],
    },
    {
        "id": "cross_trilogue_adaptive",
        "name": "Trilogue croisé adaptatif",
        "adaptive": True,
        "min_models": 3,
        "max_models": 3,
        "actions": ["initial", "continue", "generate_synthesis"],
    },
]


app = FastAPI(title="Quillastro orchestration service")
# Set when uvicorn is serving us (found while it imports this module).
_SERVING = limits.serving_config()


@app.on_event("startup")
async def start() -> None:
    if _SERVING is not None:
        logbook.install()
        limits.apply_server_limits(_SERVING)
    app.state.store = store_from_environment()
    app.state.http = ProviderClient()
    app.state.cross_dialogue = CrossDialogue(app.state.http, app.state.store)
    app.state.cross_trilogue = CrossTrilogue(app.state.http, app.state.store)


@app.on_event("shutdown")
async def stop() -> None:
    await app.state.http.aclose()
    app.state.store.close()


# Innermost first: the guard wraps the others, so every answer, refusals and
# internal errors included, carries the CORS header the page needs to read it.
app.add_middleware(InternalErrors)
app.add_middleware(limits.BodyLimit)
app.add_middleware(SecretGuard)
app.add_middleware(LoopbackGuard)
api = APIRouter(prefix="/api")


@app.exception_handler(RequestValidationError)
async def invalid_request(_: Request, exc: RequestValidationError) -> JSONResponse:
    # Only the field paths and reasons: never the submitted values.
    def reason(error: dict) -> str:
        where = ".".join(str(p) for p in error["loc"] if p not in ("body", "__root__"))
        return f"{where}: {error['msg']}" if where else error["msg"]

    reasons = "; ".join(reason(e) for e in exc.errors())
    return JSONResponse({"detail": f"Requête invalide : {reasons}"}, status_code=422)


@app.exception_handler(StorageError)
async def storage_failed(_: Request, exc: StorageError) -> JSONResponse:
    return JSONResponse({"detail": str(exc)}, status_code=503)


@app.get("/health")
async def health(request: Request, background: BackgroundTasks, nonce: str | None = None) -> dict:
    if nonce is not None and not security.valid_nonce(nonce):
        raise HTTPException(400, "Nonce invalide : 32 à 128 chiffres hexadécimaux minuscules.")
    # The answer to the page's challenge: it proves this service holds the run's secret.
    proof = {"proof": security.proof_for(nonce)} if nonce is not None and security.SECRET is not None else {}
    http = getattr(request.app.state, "http", None)
    if http is not None and not http.prepared:
        # The page is up and calls providers next: the HTTP library loads
        # now, after this answer, neither during start-up nor in a turn.
        background.add_task(http.prepare)
    if not security.carries_secret(request.headers.get("authorization")):
        return {"status": "ok", **proof}  # bare liveness: nothing about the data
    store = getattr(request.app.state, "store", None)
    reason = store.writable_error() if store is not None else None
    if reason:
        # Still 2xx: the service answers, but cannot keep a turn.
        return {"status": "degraded", "reason": f"stockage des sessions impossible en écriture ({reason})", **proof}
    return {"status": "ok", **proof}


@api.get("/strategies")
async def strategies() -> dict:
    return {"strategies": STRATEGIES}


def _event(payload: Any) -> bytes:
    data = payload if isinstance(payload, str) else json.dumps(payload, ensure_ascii=False)
    # A lone surrogate in a provider's answer becomes its JSON escape instead of ending the stream.
    return f"data: {data}\n\n".encode("utf-8", "backslashreplace")


class EventStream(Response):
    """A turn's events as server-sent events. The turn is already running when
    this answer starts: the provider calls go out while the answer's head is
    sent. A client that goes away stops the turn, so nothing more is spent on
    it."""

    def __init__(self, events: asyncio.Queue, task: asyncio.Task) -> None:
        # No content-length: the body is as long as the turn.
        self.status_code = 200
        self.background = None
        self.raw_headers = [
            (b"content-type", b"text/event-stream; charset=utf-8"),
            (b"cache-control", b"no-cache"),
            (b"x-accel-buffering", b"no"),
        ]
        self.events = events
        self.task = task

    async def __call__(self, scope, receive, send) -> None:
        async def until_gone() -> None:
            while (await receive())["type"] != "http.disconnect":
                pass

        watcher = asyncio.create_task(until_gone())
        watcher.add_done_callback(lambda w: w.cancelled() or self.task.cancel())
        try:
            await send({"type": "http.response.start", "status": self.status_code, "headers": self.raw_headers})
            while (event := await self.events.get()) is not None:
                await send({"type": "http.response.body", "body": _event(event), "more_body": True})
            await send({"type": "http.response.body", "body": _event("[DONE]"), "more_body": False})
        finally:
            watcher.cancel()
            if not self.task.done():
                self.task.cancel()


@api.post("/orchestrator/run/stream")
async def run_stream(req: RunRequest, request: Request) -> EventStream:
    log.info("run %s", req.safe_summary())
    reason = request.app.state.store.writable_error()
    if reason:
        # Refused before any provider is called: the answers could not be kept.
        raise HTTPException(
            503,
            f"Tour non lancé : le stockage des sessions du service refuse l'écriture "
            f"({reason}). Aucun fournisseur n'a été appelé.",
        )
    orchestrator: CrossDialogue = (
        request.app.state.cross_trilogue if req.strategy_id in TRILOGUE_IDS else request.app.state.cross_dialogue
    )
    queue: asyncio.Queue = asyncio.Queue()

    async def work() -> None:
        try:
            result = await orchestrator.run(req, queue.put)
            await queue.put({"type": "complete", "result": result})
        except (OrchestrationError, StorageError) as exc:
            log.info("run refusé : %s", exc)
            await queue.put({"type": "error", "message": str(exc)})
        except Exception as exc:  # the stream must still end with one error event
            log.exception("échec du run (%s)", type(exc).__name__)
            await queue.put({"type": "error", "message": "Erreur interne du service d'orchestration."})
        finally:
            queue.put_nowait(None)

    return EventStream(queue, asyncio.create_task(work()))


@api.post("/orchestrator/restore-session")
async def restore_session(body: RestoreRequest, request: Request) -> dict:
    store: SessionStore = request.app.state.store
    given_state = body.strategy_specific_state if isinstance(body.strategy_specific_state, dict) else None
    strategy_id = (
        body.strategy_id
        or next((k for k in (given_state or {}) if k in STRATEGY_IDS + TRILOGUE_IDS), None)
        or "cross_dialogue_adaptive"
    )
    if strategy_id in TRILOGUE_IDS:
        try:
            return await request.app.state.cross_trilogue.restore(body.session_id, strategy_id, body.turns, given_state)
        except OrchestrationError as exc:
            raise HTTPException(400, str(exc))
    if strategy_id not in STRATEGY_IDS:
        raise HTTPException(400, f"Stratégie non prise en charge : {strategy_id}")
    by_index: dict[int, dict] = {}
    loose = []
    for turn in body.turns:
        if isinstance(turn, dict):
            (loose.append(turn) if turn_index_of(turn) < 0 else by_index.__setitem__(turn_index_of(turn), turn))
    next_index = max(by_index, default=-1) + 1
    for turn in loose:  # turns of older versions without an index go last, numbered on
        by_index[next_index] = {**turn, "turn_index": next_index}
        next_index += 1
    turns = [by_index[i] for i in sorted(by_index)]
    config, seed = state.seed_from_state(given_state, strategy_id)
    for key, value in state.config_from_turns(turns).items():
        config.setdefault(key, value)
    async with store.lock(body.session_id):
        if turns or seed:
            store.replace(Session(body.session_id, strategy_id, config, turns, {} if turns else seed))
        session = store.get(body.session_id)
    log.info("session restaurée %s (%d tours)", body.session_id, len(turns))
    return {
        "session_id": body.session_id,
        "strategy_id": strategy_id,
        "restored": bool(turns or seed),
        "turn_count": len(state.debate_turns(session)) if session else 0,
        "next_turn_index": session.next_turn_index if session else 0,
        "has_strategy_specific_state": session is not None,
    }


@api.delete("/orchestrator/sessions/{session_id}/last-turn")
async def delete_last_turn(session_id: str, request: Request) -> dict:
    store: SessionStore = request.app.state.store
    async with store.lock(session_id):
        session = store.get(session_id)
        if session is None or not session.turns:
            raise HTTPException(404, f"Aucun état de dialogue trouvé pour la session {session_id}.")
        index = store.remove_last_turn(session)
    return {
        "deleted_turn_index": index,
        "session_id": session_id,
        "remaining_turns": len(session.turns),
        "next_turn_index": session.next_turn_index,
    }


@api.post("/llm_router/models/{provider}")
async def provider_models(provider: str, body: ModelsRequest, request: Request) -> dict:
    provider = provider.lower()
    if provider not in providers.ALL_PROVIDERS:
        raise HTTPException(404, f"Fournisseur inconnu : {provider}")
    key = (body.api_key or "").strip() or None
    label = PROVIDER_LABELS[provider]
    if provider != "ollama" and not key:
        raise HTTPException(400, f"Clé API {label} manquante.")
    try:
        models = await providers.list_models(request.app.state.http, provider, key)
    except ProviderError as exc:
        if exc.status in (401, 403) or exc.error_type == "InvalidApiKey":
            raise HTTPException(401, f"Clé API {label} refusée : {exc.raw}")
        raise HTTPException(502, str(exc))
    return {"provider": provider, "models": list(dict.fromkeys(models))}


@api.post("/sessions/{session_id}/snapshot")
async def save_snapshot(session_id: str, request: Request, snapshot: dict = Body(...)) -> dict:
    stored = request.app.state.store.save_snapshot(session_id, snapshot)
    return {"status": "ok", "session_id": session_id, "stored": stored}


app.include_router(api)
