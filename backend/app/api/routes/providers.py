"""The models a provider offers to a key: the settings' model sync and key check."""
from __future__ import annotations

from fastapi import APIRouter, Depends, HTTPException

from ... import providers
from ...providers import PROVIDER_LABELS, ProviderError
from ...providers.http import ProviderClient
from ...schemas import ModelsRequest
from .. import deps

router = APIRouter()


@router.post("/llm_router/models/{provider}")
async def provider_models(provider: str, body: ModelsRequest, http: ProviderClient = Depends(deps.client)) -> dict:
    provider = provider.lower()
    if provider not in providers.ALL_PROVIDERS:
        raise HTTPException(404, f"Fournisseur inconnu : {provider}")
    key = (body.api_key or "").strip() or None
    label = PROVIDER_LABELS[provider]
    if provider != "ollama" and not key:
        raise HTTPException(400, f"Clé API {label} manquante.")
    try:
        models = await providers.list_models(http, provider, key)
    except ProviderError as exc:
        # The provider layer names a refused key by each provider's own status;
        # a 403 for spent credits is not one.
        if exc.error_type == "InvalidApiKey":
            raise HTTPException(401, f"Clé API {label} refusée : {exc.raw}")
        raise HTTPException(502, str(exc))
    return {"provider": provider, "models": list(dict.fromkeys(models))}
