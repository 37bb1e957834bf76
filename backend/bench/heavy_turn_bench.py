"""Heavy answers benchmark: two models answering several MiB each.

    cd backend && venv/bin/python -m bench.heavy_turn_bench [--mib 15] [--turns 2]

For each strategy family, a launch and continues whose two answers are
--mib MiB of text each, then an analysis of the same size. Prints, per turn,
the bytes the event stream carried for each byte of answer text (goal: an
answer travels once in the events, as its model_response and in the turn of
the complete event: about 2), and the health probe's slowest and median
answer while the turn ran (a probe every 50 ms on its own connection, as
the page's is; the page gives up after 2 s). The service and the fake
provider run in processes of their own, as the supervisor starts them.
"""
from __future__ import annotations

import argparse
import http.client
import json
import statistics
import tempfile
import threading
import time
import uuid
from pathlib import Path

from bench.turn_bench import FakeProcess
from tests.conftest import Service, run_request

A, B = "gpt-4o", "claude-sonnet-4-6"
ANALYST = "gemini-2.5-pro"
PARAGRAPH = (
    "## Argument\n\nLe train de nuit réduit fortement les émissions du transport européen, "
    'et "taxer le kérosène" finance les infrastructures ferroviaires.\n'
)


def answer(mib: float, tag: str) -> str:
    text = (tag + " " + PARAGRAPH) * int(mib * 1024 * 1024 / (len(PARAGRAPH.encode()) + len(tag) + 1))
    return text


class HealthProbe(threading.Thread):
    """GETs /health every 50 ms and keeps each answer's time (ms) while running."""

    def __init__(self, port: int) -> None:
        super().__init__(daemon=True)
        self.port = port
        self.times: list[float] = []
        self.running = threading.Event()
        self.stopped = threading.Event()

    def run(self) -> None:
        while not self.stopped.is_set():
            if self.running.is_set():
                started = time.perf_counter()
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
                conn.request("GET", "/health")
                conn.getresponse().read()
                conn.close()
                self.times.append((time.perf_counter() - started) * 1000)
            time.sleep(0.05)


def streamed(port: int, body: dict) -> tuple[int, dict]:
    """(bytes of the event stream, the complete event's result)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    conn.request(
        "POST",
        "/api/orchestrator/run/stream",
        body=json.dumps(body).encode(),
        headers={"Content-Type": "application/json"},
    )
    response = conn.getresponse()
    size, result = 0, None
    while line := response.readline():
        size += len(line)
        if line.startswith(b"data: {"):
            event = json.loads(line[6:])
            if event["type"] == "complete":
                result = event["result"]
            elif event["type"] == "error":
                raise RuntimeError(event["message"])
    conn.close()
    return size, result


def measured(label: str, port: int, probe: HealthProbe, body: dict, answer_bytes: int) -> None:
    probe.times.clear()
    probe.running.set()
    started = time.perf_counter()
    size, _ = streamed(port, body)
    wall = time.perf_counter() - started
    probe.running.clear()
    times = probe.times or [0.0]
    print(
        f"{label:<34} stream {size / 2**20:7.1f} MiB = {size / answer_bytes:5.2f} x the answers  "
        f"turn {wall:5.1f} s  /health slowest {max(times):7.1f} ms  median {statistics.median(times):5.1f} ms  "
        f"({len(probe.times)} probes)"
    )


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--mib", type=float, default=15.0, help="size of each answer")
    parser.add_argument("--turns", type=int, default=2, help="debate turns per session (the launch included)")
    args = parser.parse_args()
    fake = FakeProcess()
    service = Service(Path(tempfile.mkdtemp(prefix="quillastro-bench-")), fake.base)
    probe = HealthProbe(service.port)
    probe.start()
    try:
        texts = {m: answer(args.mib, m) for m in (A, B, ANALYST)}
        fake.reset({"models": {m: {"text": t} for m, t in texts.items()}})
        pair = sum(len(texts[m].encode()) for m in (A, B))
        print(f"two answers of {args.mib:g} MiB each")
        for strategy in ("cross_dialogue", "cross_dialogue_adaptive"):
            sid = str(uuid.uuid4())
            for n in range(args.turns):
                action = "initial" if n == 0 else "continue"
                # Big enough a budget that the whole other answer is quoted.
                params = {"max_input_tokens_per_model": 10_000_000} if n == 0 else {}
                body = run_request(sid, action, models=(A, B), strategy=strategy, **params)
                measured(f"{strategy} {action} {n}", service.port, probe, body, pair)
            body = run_request(sid, "generate_synthesis", strategy=strategy, synthesis_model_id=ANALYST)
            measured(f"{strategy} analysis", service.port, probe, body, len(texts[ANALYST].encode()))
    finally:
        probe.stopped.set()
        service.stop()
        fake.stop()


if __name__ == "__main__":
    main()
