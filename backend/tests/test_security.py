import uuid
from pathlib import Path

import httpx
import pytest

from app.security import is_loopback_host
from tests.conftest import KEYS, completed, run_request, stream


@pytest.mark.parametrize(
    "host, ok",
    [
        ("127.0.0.1:8000", True),
        ("localhost:8000", True),
        ("[::1]:8000", True),
        ("127.0.0.1", True),
        ("evil.example:8000", False),
        ("localhost.evil.example", False),
        ("10.0.0.5:8000", False),
        ("", False),
    ],
)
def test_loopback_hosts(host, ok):
    assert is_loopback_host(host) is ok


def test_foreign_host_header_is_refused(service):
    reply = httpx.get(service.base + "/health", headers={"Host": "attacker.example"})
    assert reply.status_code == 400 and "detail" in reply.json()


@pytest.mark.parametrize(
    "origin, allowed",
    [
        ("app://quillastro.localhost", True),
        ("http://localhost:3000", True),
        ("own", True),
        ("http://localhost:3001", False),
        ("https://attacker.example", False),
        ("null", False),
    ],
)
def test_only_known_origins_are_answered(service, origin, allowed):
    origin = service.base if origin == "own" else origin
    reply = httpx.get(service.base + "/api/strategies", headers={"Origin": origin})
    preflight = httpx.options(
        service.base + "/api/orchestrator/run/stream",
        headers={
            "Origin": origin,
            "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type",
        },
    )
    if allowed:
        assert reply.status_code == 200 and reply.headers["access-control-allow-origin"] == origin
        assert preflight.status_code == 204 and "POST" in preflight.headers["access-control-allow-methods"]
    else:
        assert reply.status_code == 403 and "access-control-allow-origin" not in reply.headers
        assert preflight.status_code == 403


def test_keys_never_reach_the_log_or_the_data_folder(service, client, fake):
    secret = "sk-invalid-" + uuid.uuid4().hex
    # The provider quotes the refused key back: it must not travel on.
    listing = client.post("/llm_router/models/openai", json={"api_key": secret})
    assert listing.status_code == 401 and secret[12:] not in listing.text
    keys = {**KEYS, "openai": "sk-live-" + uuid.uuid4().hex, "anthropic": secret}
    sid = str(uuid.uuid4())
    events = stream(client, run_request(sid, keys=keys))
    completed(events)
    assert secret not in str(events) and keys["openai"] not in str(events)
    saved = client.post(f"/sessions/{sid}/snapshot", json={"id": sid, "turns": []})
    assert saved.status_code == 200 and saved.json()["stored"] is True
    texts = [service.log_path.read_bytes()]
    texts += [p.read_bytes() for p in Path(service.data_dir).rglob("*") if p.is_file()]
    assert len(texts) > 1
    for blob in texts:
        for key in (secret, keys["openai"], secret[12:], keys["openai"][8:]):
            assert key.encode() not in blob
