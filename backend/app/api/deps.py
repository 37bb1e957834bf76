"""The objects the routes share, built by the application's lifespan and
handed to each route as a typed dependency."""
from __future__ import annotations

from typing import Optional

from fastapi import Path, Request

from ..providers.http import ProviderClient
from ..schemas import ID_MAX_LENGTH, ID_PATTERN
from ..sessions import SessionStore
from ..strategies.registry import Registry


def store(request: Request) -> SessionStore:
    return request.app.state.store


def client(request: Request) -> ProviderClient:
    return request.app.state.http


def strategies(request: Request) -> Registry:
    return request.app.state.strategies


def started_store(request: Request) -> Optional[SessionStore]:
    """The store, or None before the lifespan has built it (liveness answers all the same)."""
    return getattr(request.app.state, "store", None)


def started_client(request: Request) -> Optional[ProviderClient]:
    return getattr(request.app.state, "http", None)


def session_id(session_id: str = Path(..., min_length=1, max_length=ID_MAX_LENGTH, regex=ID_PATTERN)) -> str:
    """A session id in a path, held to the rules of one in a body."""
    return session_id
