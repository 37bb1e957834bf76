"""The run's secret: without it only a bare liveness answer, and a proof of
the secret for the page's challenge."""
import hashlib
import hmac
import uuid

import httpx
import pytest
from fastapi.routing import APIRoute

from app.main import app
from tests.conftest import KEYS, Service, completed, run_request, stream

SECRET = uuid.uuid4().hex + uuid.uuid4().hex
GOOD = {"Authorization": f"Bearer {SECRET}"}
NONCE = uuid.uuid4().hex


@pytest.fixture(scope="module")
def secured(fake_server, tmp_path_factory):
    svc = Service(tmp_path_factory.mktemp("secured"), fake_server[1].base, QUILLASTRO_SERVICE_SECRET=SECRET)
    yield svc
    svc.stop()


def data_routes():
    """Every route but the liveness one, each method once, path parameters filled."""
    for route in app.routes:
        if isinstance(route, APIRoute) and route.path != "/health":
            path = route.path.replace("{session_id}", str(uuid.uuid4())).replace("{provider}", "openai")
            for method in sorted(route.methods):
                yield method, path


def files_of(folder):
    return {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def test_every_data_route_is_covered():
    paths = {path.split("/")[2] for _, path in data_routes()}
    assert {"strategies", "orchestrator", "llm_router", "sessions"} <= paths


@pytest.mark.parametrize(
    "headers",
    [
        {},
        {"Authorization": "Bearer " + "0" * 64},
        {"Authorization": SECRET},
        {"Authorization": f"Basic {SECRET}"},
        {"Authorization": f"Bearer {SECRET[:-1]}"},
        {"X-Quillastro-Secret": SECRET},
    ],
    ids=["none", "wrong", "no-scheme", "other-scheme", "cut", "other-header"],
)
def test_data_routes_refuse_without_the_secret_and_touch_nothing(secured, fake, headers):
    session = str(uuid.uuid4())
    with httpx.Client(base_url=secured.base, timeout=30) as c:
        # Something stored first, with the secret, that a refused request could change.
        completed(stream(httpx.Client(base_url=secured.base + "/api", headers=GOOD, timeout=30), run_request(session)))
        fake.reset()
        before = files_of(secured.data_dir)
        bodies = {"POST": run_request(session, keys=KEYS)}
        for method, path in [*data_routes(), ("DELETE", f"/api/orchestrator/sessions/{session}/last-turn")]:
            reply = c.request(method, path, json=bodies.get(method), headers=headers)
            assert reply.status_code == 401, (method, path, reply.text)
            assert reply.json() == {"detail": "Requête refusée : secret du service absent ou invalide."}
        assert fake.requests == [] and files_of(secured.data_dir) == before


def test_the_secret_opens_the_data_routes(secured):
    reply = httpx.get(secured.base + "/api/strategies", headers=GOOD)
    assert reply.status_code == 200 and reply.json()["strategies"]


@pytest.mark.parametrize("headers", [{}, {"Authorization": "Bearer nope"}], ids=["none", "wrong"])
def test_liveness_reveals_nothing_and_proves_the_secret(secured, headers):
    bare = httpx.get(secured.base + "/health", headers=headers)
    assert bare.status_code == 200 and bare.json() == {"status": "ok"}
    challenged = httpx.get(secured.base + "/health", params={"nonce": NONCE}, headers=headers)
    expected = hmac.new(SECRET.encode(), NONCE.encode(), hashlib.sha256).hexdigest()
    assert challenged.json() == {"status": "ok", "proof": expected}


@pytest.mark.parametrize("nonce", ["", "abc", "G" * 64, "A" * 64, "0" * 129])
def test_a_malformed_nonce_is_refused(secured, nonce):
    assert httpx.get(secured.base + "/health", params={"nonce": nonce}).status_code == 400


def test_preflight_and_refusals_keep_working_across_origins(secured):
    origin = "app://quillastro.localhost"
    preflight = httpx.options(
        secured.base + "/api/orchestrator/run/stream",
        headers={
            "Origin": origin,
            "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "authorization, content-type",
        },
    )
    assert preflight.status_code == 204
    assert "authorization" in preflight.headers["access-control-allow-headers"]
    refused = httpx.get(secured.base + "/api/strategies", headers={"Origin": origin})
    # The page can read why it was refused.
    assert refused.status_code == 401 and refused.headers["access-control-allow-origin"] == origin


def test_a_service_without_a_secret_runs_open_and_proves_nothing(service):
    assert httpx.get(service.base + "/api/strategies").status_code == 200
    assert "proof" not in httpx.get(service.base + "/health", params={"nonce": NONCE}).json()
