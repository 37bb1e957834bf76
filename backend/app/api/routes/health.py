"""The liveness probe, and the proof of the run's secret the page asks for
before it trusts whatever answers on the port."""
from __future__ import annotations

from typing import Optional

from fastapi import APIRouter, BackgroundTasks, Depends, HTTPException, Request

from ... import security
from ...providers.http import ProviderClient
from ...sessions import SessionStore
from .. import deps

router = APIRouter()


@router.get("/health")
async def health(
    request: Request,
    background: BackgroundTasks,
    nonce: Optional[str] = None,
    store: Optional[SessionStore] = Depends(deps.started_store),
    http: Optional[ProviderClient] = Depends(deps.started_client),
) -> dict:
    if nonce is not None and not security.valid_nonce(nonce):
        raise HTTPException(400, "Nonce invalide : 32 à 128 chiffres hexadécimaux minuscules.")
    # The answer to the page's challenge: it proves this service holds the run's secret.
    proof = (
        {"proof": security.proof_for(nonce), "start": security.START}
        if nonce is not None and security.SECRET is not None
        else {}
    )
    if http is not None and not http.prepared:
        # The page is up and calls providers next: the HTTP library loads
        # now, after this answer, neither during start-up nor in a turn.
        background.add_task(http.prepare)
    if not security.carries_secret(request.headers.get("authorization")):
        return {"status": "ok", **proof}  # bare liveness: nothing about the data
    reason = store.health_problem() if store is not None else None
    if reason:
        # Still 2xx: the service answers, but cannot keep a turn.
        return {"status": "degraded", "reason": f"stockage des sessions impossible en écriture ({reason})", **proof}
    return {"status": "ok", **proof}
