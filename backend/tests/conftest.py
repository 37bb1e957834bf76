import json
import os
import socket
import subprocess
import sys
import time
from pathlib import Path

import httpx
import pytest

from tests.fake_provider import FakeProvider, RunningServer, env_for

BACKEND = Path(__file__).resolve().parent.parent
KEYS = {
    "openai": "sk-test-openai-0001",
    "anthropic": "sk-ant-test-0002",
    "google": "AIza-test-0003",
    "mistral": "mistral-test-0004",
    "xai": "xai-test-0005",
    "deepseek": "sk-deepseek-0006",
    "cohere": "cohere-test-0007",
    "qwen": "sk-qwen-0008",
    "moonshot": "sk-moon-0009",
    "ai21": "ai21-test-0010",
}


@pytest.fixture(scope="session")
def fake_server():
    fake = FakeProvider()
    running = RunningServer(fake.app).start()
    yield fake, running
    running.stop()


@pytest.fixture
def fake(fake_server):
    provider, _ = fake_server
    provider.reset()
    return provider


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """The real service, started like the supervisor starts it."""

    def __init__(self, tmp: Path, fake_base: str, **extra_env: str) -> None:
        self.data_dir = tmp / "data"
        self.log_path = tmp / "service.log"
        self.env = {**os.environ, **env_for(fake_base), "QUILLASTRO_DATA_DIR": str(self.data_dir), **extra_env}
        self.proc = None
        self.start()

    def start(self, port: int | None = None) -> None:
        self.port = port or _free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "uvicorn", "app.main:app", "--host", "127.0.0.1", "--port", str(self.port)],
            cwd=BACKEND,
            env=self.env,
            stdout=log,
            stderr=log,
        )
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                if httpx.get(self.base + "/health", timeout=1).status_code == 200:
                    return
            except httpx.HTTPError:
                time.sleep(0.05)
        raise RuntimeError("service did not start: " + self.log_path.read_text())

    def stop(self) -> None:
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def restart(self) -> None:
        """Ended and started again on the same port, as the supervisor relaunches it."""
        self.stop()
        self.start(self.port)


@pytest.fixture(scope="session")
def service(fake_server, tmp_path_factory):
    svc = Service(tmp_path_factory.mktemp("service"), fake_server[1].base)
    yield svc
    svc.stop()


@pytest.fixture
def local(fake_server, tmp_path, monkeypatch):
    """The application in this process, on a data folder of its own, with the fake provider."""
    from fastapi.testclient import TestClient

    from app.main import app

    for name, value in env_for(fake_server[1].base).items():
        monkeypatch.setenv(name, value)
    monkeypatch.setenv("QUILLASTRO_DATA_DIR", str(tmp_path))
    with TestClient(app, base_url="http://127.0.0.1:8000", raise_server_exceptions=False) as client:
        yield client


@pytest.fixture
def client(service):
    with httpx.Client(base_url=service.base + "/api", timeout=30) as c:
        yield c


def run_request(
    session_id,
    action="initial",
    models=("gpt-4o", "claude-sonnet-4-6"),
    strategy="cross_dialogue",
    keys=None,
    user_message=None,
    **params,
):
    sp = {"action": action, **params}
    if action == "initial":
        sp.setdefault("selected_models", list(models))
        sp.setdefault("enable_summary", False)
    return {
        "session_id": session_id,
        "user_message": user_message
        if user_message is not None
        else ("Faut-il taxer le kérosène ?" if action == "initial" else None),
        "strategy_id": strategy,
        "profile_id": None,
        "strategy_params": sp,
        "max_cycles": 10,
        "local_budget_tokens": None,
        "orchestration_config": None,
        "target_message_id": None,
        "api_keys": KEYS if keys is None else keys,
        "locale": "fr-FR",
        "use_web_search": False,
    }


def stream(client, body):
    """Runs a streamed turn; returns the decoded events (the final "[DONE]" as the text)."""
    events = []
    with client.stream("POST", "/orchestrator/run/stream", json=body) as response:
        assert response.status_code == 200, response.read()
        assert response.headers["content-type"].startswith("text/event-stream")
        for line in response.iter_lines():
            line = line.rstrip("\r\n")
            if line.startswith("data: "):
                data = line[6:]
                events.append(data if data == "[DONE]" else json.loads(data))
    return events


def completed(events):
    assert events[-1] == "[DONE]"
    finals = [e for e in events[:-1] if e["type"] in ("complete", "error")]
    assert len(finals) == 1 and finals[0] is events[-2], events
    assert finals[0]["type"] == "complete", finals[0]
    return finals[0]["result"]


def outputs(turn):
    return {o["model_id"]: o for c in turn["cycles"] for s in c["steps"] for o in s["output_payload"]["outputs"]}


def first_metrics(turn):
    return turn["cycles"][0]["steps"][0]["output_payload"]["metrics"]
