"""How refused requests are answered: a body that fails its schema, and a
session store that refuses a write."""
from __future__ import annotations

from fastapi import Request
from fastapi.exceptions import RequestValidationError
from fastapi.responses import JSONResponse

from ..sessions import StorageError


async def invalid_request(_: Request, exc: RequestValidationError) -> JSONResponse:
    # Only the field paths and reasons: never the submitted values.
    def reason(error: dict) -> str:
        where = ".".join(str(p) for p in error["loc"] if p not in ("body", "path", "__root__"))
        return f"{where}: {error['msg']}" if where else error["msg"]

    reasons = "; ".join(reason(e) for e in exc.errors())
    return JSONResponse({"detail": f"Requête invalide : {reasons}"}, status_code=422)


async def storage_failed(_: Request, exc: StorageError) -> JSONResponse:
    return JSONResponse({"detail": str(exc)}, status_code=503)


HANDLERS = {RequestValidationError: invalid_request, StorageError: storage_failed}
