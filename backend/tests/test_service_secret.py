"""The run's secret: the service proves it with one key derived from it, and
accepts a request only with a credential made with another, bound to that
request and good once; without one, only a bare liveness answer."""
import hashlib
import hmac
import time
import uuid

import httpx
import pytest
from fastapi.routing import APIRoute

from app.main import app
from app.security import SeenNonces
from tests.conftest import KEYS, Service, completed, run_request, stream
from tests.page_client import PROOF_KEY, REQUEST_KEY, SECRET, Signed, credential, proven_start

NONCE = uuid.uuid4().hex


@pytest.fixture(scope="module")
def secured(fake_server, tmp_path_factory):
    svc = Service(tmp_path_factory.mktemp("secured"), fake_server[1].base, QUILLASTRO_SERVICE_SECRET=SECRET)
    svc.proven = proven_start(svc.base)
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


# Each forges the Authorization header of one request (method, path, body).
FORGED = {
    "none": lambda m, p, b, s: None,
    "the secret as a bearer token": lambda m, p, b, s: f"Bearer {SECRET}",
    "keyed with the secret itself": lambda m, p, b, s: credential(m, p, b, start=s, key=SECRET.encode()),
    "keyed with the proof key": lambda m, p, b, s: credential(m, p, b, start=s, key=PROOF_KEY),
    "made for another path": lambda m, p, b, s: credential(m, p + "x", b, start=s),
    "made for another method": lambda m, p, b, s: credential("PUT", p, b, start=s),
    "made for another body": lambda m, p, b, s: credential(m, p, b + b" ", start=s),
    "made for another start": lambda m, p, b, s: credential(m, p, b, start="0" * 32),
    "older than the window": lambda m, p, b, s: credential(
        m, p, b, start=s, stamp=str(int(time.time() * 1000) - 61_000)
    ),
    "from the future": lambda m, p, b, s: credential(m, p, b, start=s, stamp=str(int(time.time() * 1000) + 61_000)),
    "malformed": lambda m, p, b, s: "Quillastro 1.2.3",
}


@pytest.mark.parametrize("forge", FORGED.values(), ids=FORGED.keys())
def test_data_routes_refuse_without_a_credential_for_the_request_and_touch_nothing(secured, fake, forge):
    session = str(uuid.uuid4())
    with httpx.Client(base_url=secured.base, timeout=30) as c:
        # Something stored first, with a credential, that a refused request could change.
        with httpx.Client(base_url=secured.base + "/api", auth=Signed(secured.proven), timeout=30) as signed:
            completed(stream(signed, run_request(session)))
        fake.reset()
        before = files_of(secured.data_dir)
        bodies = {"POST": httpx.Request("POST", "/", json=run_request(session, keys=KEYS)).read()}
        for method, path in [*data_routes(), ("DELETE", f"/api/orchestrator/sessions/{session}/last-turn")]:
            body = bodies.get(method, b"")
            authorization = forge(method, path, body, secured.proven)
            headers = {
                "Content-Type": "application/json",
                **({"Authorization": authorization} if authorization else {}),
            }
            reply = c.request(method, path, content=body, headers=headers)
            assert reply.status_code == 401, (method, path, reply.text)
            assert reply.json() == {"detail": "Requête refusée : secret du service absent ou invalide."}
        assert fake.requests == [] and files_of(secured.data_dir) == before


def test_a_credential_opens_its_one_request_once(secured):
    header = {"Authorization": credential("GET", "/api/strategies", start=secured.proven)}
    first = httpx.get(secured.base + "/api/strategies", headers=header)
    assert first.status_code == 200 and first.json()["strategies"]
    # Captured and sent again, it is worthless.
    assert httpx.get(secured.base + "/api/strategies", headers=header).status_code == 401


@pytest.mark.parametrize(
    "authorization",
    [None, "Bearer nope", f"Bearer {SECRET}", "Quillastro 1.2.3"],
    ids=["none", "wrong", "secret", "bad"],
)
def test_liveness_reveals_nothing_and_proves_the_secret_with_its_own_key(secured, authorization):
    headers = {"Authorization": authorization} if authorization else {}
    bare = httpx.get(secured.base + "/health", headers=headers)
    assert bare.status_code == 200 and bare.json() == {"status": "ok"}
    challenged = httpx.get(secured.base + "/health", params={"nonce": NONCE}, headers=headers)
    start = secured.proven
    expected = hmac.new(PROOF_KEY, f"{NONCE}\n{start}".encode(), hashlib.sha256).hexdigest()
    assert challenged.json() == {"status": "ok", "proof": expected, "start": start}
    # A proof never doubles as anything the request key or the secret would make.
    assert expected not in (
        hmac.new(SECRET.encode(), f"{NONCE}\n{start}".encode(), hashlib.sha256).hexdigest(),
        hmac.new(REQUEST_KEY, f"{NONCE}\n{start}".encode(), hashlib.sha256).hexdigest(),
    )


def test_a_credential_passes_once_and_only_for_the_service_start_it_was_made_for(fake_server, tmp_path):
    svc = Service(tmp_path, fake_server[1].base, QUILLASTRO_SERVICE_SECRET=SECRET)
    try:
        target = f"/api/sessions/{uuid.uuid4()}/snapshot"
        body = b'{"id": "s", "turns": []}'

        def send(authorization):
            headers = {"Content-Type": "application/json", "Authorization": authorization}
            return httpx.post(svc.base + target, content=body, headers=headers).status_code

        before = proven_start(svc.base)
        sent, kept = (credential("POST", target, body, start=before) for _ in range(2))
        outcomes = {"fresh": send(sent), "replayed": send(sent)}
        svc.restart()  # the same secret, port and data: only the nonces seen are gone
        outcomes["replayed after a restart"] = send(sent)
        outcomes["made before a restart, sent after"] = send(kept)
        after = proven_start(svc.base)
        outcomes["fresh after a restart"] = send(credential("POST", target, body, start=after))
        assert outcomes == {
            "fresh": 200,
            "replayed": 401,
            "replayed after a restart": 401,
            "made before a restart, sent after": 401,
            "fresh after a restart": 200,
        }
        assert after != before
    finally:
        svc.stop()


def test_the_page_and_the_service_compute_the_same_credential():
    # The same case is checked against the page's Web Crypto code (web/core/service/trust.test.ts).
    from app.security import derive_key, request_mac

    key = derive_key(("5e" * 32).encode(), b"quillastro request credential")
    body_digest = hashlib.sha256('{"a":"é"}'.encode()).hexdigest()
    assert (
        request_mac(key, "post", "/api/x?y=1", "1700000000000", "ab" * 32, body_digest, "cd" * 16)
        == "b6c7be3c6d735dfc03e9615f6adf7f34fa4ec4c1a4d03a208644a5d94aa3c7b3"
    )


def test_a_nonce_is_refused_again_until_it_has_been_forgotten():
    now = [100.0]
    seen = SeenNonces(keep_s=120, clock=lambda: now[0])
    assert [seen.first_use("a"), seen.first_use("b"), seen.first_use("a")] == [True, True, False]
    now[0] += 119
    assert not seen.first_use("b")
    now[0] += 2
    assert seen.first_use("a") and list(seen.seen) == ["a"]


def test_a_large_body_reaches_the_route_whole(secured):
    body = {"session_id": "s", "strategy_id": "x", "pad": "é" * 400_000}
    with httpx.Client(base_url=secured.base + "/api", auth=Signed(secured.proven), timeout=60) as c:
        # Many receive() messages: the credential covers them all and the route
        # parses them as sent (a cut or changed body would not be this JSON).
        reply = c.post("/orchestrator/restore-session", json=body)
    assert reply.status_code == 400 and reply.json() == {"detail": "Stratégie non prise en charge : x"}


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
