"""The sessions the service keeps: restore from the web interface's copy,
removal of the last turn, and the snapshot copy."""
from __future__ import annotations

from typing import Optional

from fastapi import APIRouter, Body, Depends, HTTPException, Query

from ...schemas import RestoreRequest
from ...sessions import SessionStore, SnapshotBaseMissing, off_loop
from ...strategies.common import OrchestrationError
from ...strategies.registry import DEFAULT_RESTORE, Registry
from .. import deps

router = APIRouter()


@router.post("/orchestrator/restore-session")
async def restore_session(body: RestoreRequest, strategies: Registry = Depends(deps.strategies)) -> dict:
    given_state = body.strategy_specific_state if isinstance(body.strategy_specific_state, dict) else None
    strategy_id = body.strategy_id or next((k for k in (given_state or {}) if k in strategies), None) or DEFAULT_RESTORE
    strategy = strategies.get(strategy_id)
    if strategy is None:
        raise HTTPException(400, f"Stratégie non prise en charge : {strategy_id}")
    try:
        return await strategy.restore(body.session_id, body.turns, given_state)
    except OrchestrationError as exc:
        raise HTTPException(400, str(exc))


@router.delete("/orchestrator/sessions/{session_id}/last-turn")
async def delete_last_turn(
    session_id: str = Depends(deps.session_id), store: SessionStore = Depends(deps.store)
) -> dict:
    async with store.lock(session_id):
        session = store.get(session_id)
        if session is None or not session.turns:
            raise HTTPException(404, f"Aucun état de dialogue trouvé pour la session {session_id}.")
        # Off the event loop: the database may be busy with another session's large write.
        index = await off_loop(store.remove_last_turn, session)
    return {
        "deleted_turn_index": index,
        "session_id": session_id,
        "remaining_turns": len(session.turns),
        "next_turn_index": session.next_turn_index,
    }


@router.post("/sessions/{session_id}/snapshot")
async def save_snapshot(
    session_id: str = Depends(deps.session_id),
    snapshot: dict = Body(...),
    turns_from: Optional[int] = Query(None, ge=0),
    store: SessionStore = Depends(deps.store),
) -> dict:
    # A snapshot holds every turn: encoded and written off the event loop.
    # With turns_from, its turns follow the first turns_from of the copy kept,
    # so that a save sends what changed rather than the whole session.
    if turns_from is None:
        stored = await off_loop(store.save_snapshot, session_id, snapshot)
    elif not isinstance(snapshot.get("turns"), list):
        raise HTTPException(422, "turns: une liste est attendue avec turns_from.")
    else:
        try:
            async with store.lock(session_id):
                stored = await off_loop(store.save_snapshot_turns, session_id, snapshot, turns_from)
        except SnapshotBaseMissing:
            missing = f"Copie de la session {session_id} absente ou incomplète : envoyer la copie entière."
            raise HTTPException(409, missing)
    return {"status": "ok", "session_id": session_id, "stored": stored}
