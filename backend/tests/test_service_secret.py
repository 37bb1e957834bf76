"""The run's secret: the service proves it with one key derived from it, and
accepts a request only with a credential made with another, bound to that
request and good once; without one, only a bare liveness answer."""
import hashlib
import hmac
import secrets
import time
import uuid

import httpx
import pytest
from fastapi.routing import APIRoute

from app.main import app
from app.security import SeenNonces
from tests.conftest import KEYS, Service, completed, run_request, stream

SECRET = uuid.uuid4().hex + uuid.uuid4().hex
NONCE = uuid.uuid4().hex


def hkdf(secret: bytes, label: bytes) -> bytes:
    """HKDF-SHA256, empty salt, one block: written out here as the page's Web Crypto computes it."""
    prk = hmac.new(bytes(32), secret, hashlib.sha256).digest()
    return hmac.new(prk, label + b"\x01", hashlib.sha256).digest()


PROOF_KEY = hkdf(SECRET.encode(), b"quillastro service proof")
REQUEST_KEY = hkdf(SECRET.encode(), b"quillastro request credential")


def credential(method, target, body=b"", key=REQUEST_KEY, stamp=None, nonce=None):
    stamp = str(int(time.time() * 1000)) if stamp is None else stamp
    nonce = nonce or secrets.token_hex(32)
    signed = "\n".join([method, target, stamp, nonce, hashlib.sha256(body).hexdigest()])
    return f"Quillastro {stamp}.{nonce}.{hmac.new(key, signed.encode(), hashlib.sha256).hexdigest()}"


class Signed(httpx.Auth):
    """What the page does: a fresh credential for every request."""

    requires_request_body = True

    def auth_flow(self, request):
        request.headers["Authorization"] = credential(request.method, request.url.raw_path.decode(), request.content)
        yield request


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


# Each forges the Authorization header of one request (method, path, body).
FORGED = {
    "none": lambda m, p, b: None,
    "the secret as a bearer token": lambda m, p, b: f"Bearer {SECRET}",
    "keyed with the secret itself": lambda m, p, b: credential(m, p, b, key=SECRET.encode()),
    "keyed with the proof key": lambda m, p, b: credential(m, p, b, key=PROOF_KEY),
    "made for another path": lambda m, p, b: credential(m, p + "x", b),
    "made for another method": lambda m, p, b: credential("PUT", p, b),
    "made for another body": lambda m, p, b: credential(m, p, b + b" "),
    "older than the window": lambda m, p, b: credential(m, p, b, stamp=str(int(time.time() * 1000) - 61_000)),
    "from the future": lambda m, p, b: credential(m, p, b, stamp=str(int(time.time() * 1000) + 61_000)),
    "malformed": lambda m, p, b: "Quillastro 1.2.3",
}


@pytest.mark.parametrize("forge", FORGED.values(), ids=FORGED.keys())
def test_data_routes_refuse_without_a_credential_for_the_request_and_touch_nothing(secured, fake, forge):
    session = str(uuid.uuid4())
    with httpx.Client(base_url=secured.base, timeout=30) as c:
        # Something stored first, with a credential, that a refused request could change.
        with httpx.Client(base_url=secured.base + "/api", auth=Signed(), timeout=30) as signed:
            completed(stream(signed, run_request(session)))
        fake.reset()
        before = files_of(secured.data_dir)
        bodies = {"POST": httpx.Request("POST", "/", json=run_request(session, keys=KEYS)).read()}
        for method, path in [*data_routes(), ("DELETE", f"/api/orchestrator/sessions/{session}/last-turn")]:
            body = bodies.get(method, b"")
            authorization = forge(method, path, body)
            headers = {
                "Content-Type": "application/json",
                **({"Authorization": authorization} if authorization else {}),
            }
            reply = c.request(method, path, content=body, headers=headers)
            assert reply.status_code == 401, (method, path, reply.text)
            assert reply.json() == {"detail": "Requête refusée : secret du service absent ou invalide."}
        assert fake.requests == [] and files_of(secured.data_dir) == before


def test_a_credential_opens_its_one_request_once(secured):
    header = {"Authorization": credential("GET", "/api/strategies")}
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
    expected = hmac.new(PROOF_KEY, NONCE.encode(), hashlib.sha256).hexdigest()
    assert challenged.json() == {"status": "ok", "proof": expected}
    # A proof never doubles as anything the request key or the secret would make.
    assert expected not in (
        hmac.new(SECRET.encode(), NONCE.encode(), hashlib.sha256).hexdigest(),
        hmac.new(REQUEST_KEY, NONCE.encode(), hashlib.sha256).hexdigest(),
    )


def test_the_page_and_the_service_compute_the_same_credential():
    # The same case is checked against the page's Web Crypto code (web/core/service/trust.test.ts).
    from app.security import derive_key, request_mac

    key = derive_key(("5e" * 32).encode(), b"quillastro request credential")
    body_digest = hashlib.sha256('{"a":"é"}'.encode()).hexdigest()
    assert (
        request_mac(key, "post", "/api/x?y=1", "1700000000000", "ab" * 32, body_digest)
        == "ab3bd977d17cb96bd921ea585f2e74d6fb210157a64055261b00865aa2999d9d"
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
    with httpx.Client(base_url=secured.base + "/api", auth=Signed(), timeout=60) as c:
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
