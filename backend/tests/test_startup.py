import json
import socket
import ssl
import subprocess
import sys

import pytest
from fastapi.testclient import TestClient

from app.main import app
from tests.conftest import BACKEND, KEYS
from tests.fake_provider import env_for

HEAVY = ("httpx", "httpcore", "rfc3986", "h11")
COMMAND_LINE = ("rich", "pygments", "click")

# Run in a fresh interpreter: what the service's own start imports, then what
# the first /health answer loads after it.
_PROBE = """
import json, sys
import app.main
at_import = sorted(m for m in {heavy} + {cli} if m in sys.modules)
from fastapi.testclient import TestClient
with TestClient(app.main.app, base_url="http://127.0.0.1:8000") as client:
    assert client.get("/health").status_code == 200
print(json.dumps({{"at_import": at_import, "after_health": "app.providers.client" in sys.modules,
                  "cli": sorted(m for m in {cli} if m in sys.modules),
                  "httpx_main": sys.modules.get("httpx._main") is not None}}))
""".format(
    heavy=HEAVY, cli=COMMAND_LINE
)


def test_start_up_leaves_the_http_library_and_its_command_line_out():
    done = subprocess.run([sys.executable, "-c", _PROBE], cwd=BACKEND, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout.strip().splitlines()[-1])
    assert seen["at_import"] == []
    # Loaded once the page is up (after the first health answer), without
    # the command-line client's libraries.
    assert seen["after_health"] is True
    assert seen["cli"] == [] and seen["httpx_main"] is False


@pytest.fixture
def store_loads(monkeypatch):
    """How many times a certificate store has been loaded since the fixture began."""
    loads = []
    original = ssl.SSLContext.load_verify_locations

    def counting(self, *args, **kwargs):
        loads.append(args or kwargs)
        return original(self, *args, **kwargs)

    monkeypatch.setattr(ssl.SSLContext, "load_verify_locations", counting)
    return loads


def _closed_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_the_certificate_store_loads_on_the_first_https_call_only(monkeypatch, fake_server, store_loads):
    _, running = fake_server
    for name, value in env_for(running.base).items():
        monkeypatch.setenv(name, value)
    # Nothing listens there: the call fails, after its TLS connection pool was built.
    monkeypatch.setenv("QUILLASTRO_PROVIDER_BASE_URL_ANTHROPIC", f"https://127.0.0.1:{_closed_port()}/v1")
    with TestClient(app, base_url="http://127.0.0.1:8000") as client:
        assert client.get("/health").status_code == 200
        plain = client.post("/api/llm_router/models/openai", json={"api_key": KEYS["openai"]})
        assert plain.status_code == 200, plain.text
        assert store_loads == []
        for _ in range(2):
            tls = client.post("/api/llm_router/models/anthropic", json={"api_key": KEYS["anthropic"]})
            assert tls.status_code == 502 and "connexion impossible" in tls.json()["detail"]
        assert len(store_loads) == 1
