"""Quillastro's local orchestration service (served by uvicorn as app.main:app
on 127.0.0.1): the application, its middleware, its lifespan and its routers."""
from __future__ import annotations

from contextlib import asynccontextmanager
from typing import AsyncIterator

from fastapi import APIRouter, FastAPI

from . import limits, logbook
from .api.errors import HANDLERS
from .api import routes
from .providers.http import ProviderClient
from .security import InternalErrors, LoopbackGuard, SecretGuard
from .sessions import store_from_environment
from .strategies import registry

# Set when uvicorn is serving us (found while it imports this module).
_SERVING = limits.serving_config()


@asynccontextmanager
async def lifespan(app: FastAPI) -> AsyncIterator[None]:
    logbook.setup()
    if _SERVING is not None:
        logbook.install()
        limits.apply_server_limits(_SERVING)
    app.state.store = store_from_environment()
    app.state.http = ProviderClient()
    app.state.strategies = registry.build(app.state.http, app.state.store)
    try:
        yield
    finally:
        await app.state.http.aclose()
        app.state.store.close()


app = FastAPI(title="Quillastro orchestration service", exception_handlers=HANDLERS)
# This FastAPI takes no lifespan argument; its router runs one all the same.
app.router.lifespan_context = lifespan

# Innermost first: the guard wraps the others, so every answer, refusals and
# internal errors included, carries the CORS header the page needs to read it.
app.add_middleware(InternalErrors)
app.add_middleware(limits.BodyLimit)
app.add_middleware(SecretGuard)
app.add_middleware(limits.ConnectionCap)
app.add_middleware(LoopbackGuard)

api = APIRouter(prefix="/api")
for resource in (routes.orchestrator, routes.sessions, routes.providers):
    api.include_router(resource.router)
app.include_router(routes.health.router)
app.include_router(api)
