"""The strategies and their runs: the strategy list, and a turn streamed as
its events."""
from __future__ import annotations

import asyncio
import logging

from fastapi import APIRouter, Depends, HTTPException

from ...schemas import RunRequest
from ...sessions import SessionStore, StorageError
from ...strategies.common import OrchestrationError
from ...strategies.registry import Registry
from .. import deps
from ..event_stream import EventStream

log = logging.getLogger("quillastro")

router = APIRouter()


@router.get("/strategies")
async def strategy_list(strategies: Registry = Depends(deps.strategies)) -> dict:
    return {"strategies": [strategy.info.listing() for strategy in strategies.values()]}


@router.post("/orchestrator/run/stream")
async def run_stream(
    req: RunRequest,
    store: SessionStore = Depends(deps.store),
    strategies: Registry = Depends(deps.strategies),
) -> EventStream:
    log.info("run %s", req.safe_summary())
    reason = store.writable_error()
    if reason:
        # Refused before any provider is called: the answers could not be kept.
        raise HTTPException(
            503,
            f"Tour non lancé : le stockage des sessions du service refuse l'écriture "
            f"({reason}). Aucun fournisseur n'a été appelé.",
        )
    strategy = strategies.get(req.strategy_id)
    queue: asyncio.Queue = asyncio.Queue()

    async def work() -> None:
        try:
            if strategy is None:
                raise OrchestrationError(f"Stratégie non prise en charge : {req.strategy_id}")
            result = await strategy.run(req, queue.put)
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
