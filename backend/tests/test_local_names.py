"""Names of the local model server reach it and nothing else, whatever state the
server is in: up, down, restarted with the program, or seen empty a moment ago.
Each case runs its own service and local server; every cloud provider points
at the shared fake, which must receive nothing for these names."""
import uuid

import httpx
import pytest

from tests.conftest import Service, completed, outputs, run_request, stream
from tests.fake_provider import FakeProvider, RunningServer

NAMES = ("gpt-oss", "deepseek-r1", "qwen3")
LISTED = [f"{name}:latest" for name in NAMES]


class LocalServer:
    """The local model server on a fixed port, which can stop and start again."""

    def __init__(self) -> None:
        self.fake = FakeProvider({"model_lists": {"ollama": LISTED}})
        self.running = RunningServer(self.fake.app).start()
        self.port = self.running.port

    @property
    def base(self) -> str:
        return f"http://127.0.0.1:{self.port}/ollama"

    def stop(self) -> None:
        if self.running is not None:
            self.running.stop()
            self.running = None

    def start(self, listed=LISTED) -> None:
        self.stop()
        self.fake.reset({"model_lists": {"ollama": listed}})
        self.running = RunningServer(self.fake.app, self.port).start()


@pytest.fixture
def local_server():
    server = LocalServer()
    yield server
    server.stop()


@pytest.fixture
def routed(fake_server, local_server, tmp_path):
    svc = Service(tmp_path, fake_server[1].base, QUILLASTRO_PROVIDER_BASE_URL_OLLAMA=local_server.base)
    yield svc
    svc.stop()


def turn(svc, models=NAMES):
    with httpx.Client(base_url=svc.base + "/api", timeout=30) as client:
        body = run_request(str(uuid.uuid4()), models=models, strategy="cross_trilogue")
        return outputs(completed(stream(client, body))["turn"])


def answered_locally(out, local_server):
    assert {m: o["error"] for m, o in out.items()} == {m: None for m in NAMES}
    assert {r["model"] for r in local_server.fake.requests} == set(NAMES)


def failed_locally(out):
    assert all(out[m]["error"] and "serveur de modèles local injoignable" in out[m]["error"] for m in NAMES), out


def seen_then_down(svc, local_server):
    answered_locally(turn(svc), local_server)
    local_server.stop()
    failed_locally(turn(svc))


def seen_then_restarted(svc, local_server):
    answered_locally(turn(svc), local_server)
    # The program closes and starts again while the local server restarts.
    svc.stop()
    local_server.stop()
    svc.start()
    failed_locally(turn(svc))
    local_server.start(listed=[])  # up, its list not ready yet
    assert all("not found" in o["error"] for o in turn(svc).values())
    local_server.start()
    answered_locally(turn(svc), local_server)


def seen_empty_then_up(svc, local_server):
    # A turn of cloud models finds the local server down, then with nothing listed.
    local_server.stop()
    turn(svc, models=("gpt-4o", "claude-sonnet-4-6", "gemini-2.5-flash"))
    local_server.start(listed=[])
    turn(svc, models=("gpt-4o", "claude-sonnet-4-6", "gemini-2.5-flash"))
    local_server.start()
    answered_locally(turn(svc), local_server)


@pytest.mark.parametrize(
    "case",
    [
        lambda svc, local: answered_locally(turn(svc), local),
        seen_then_down,
        seen_then_restarted,
        seen_empty_then_up,
    ],
    ids=["up", "down", "restarted", "cached-empty"],
)
def test_local_names_never_reach_a_cloud_provider(routed, local_server, fake, case):
    case(routed, local_server)
    assert [r["model"] for r in fake.requests if r["model"] in NAMES] == []
