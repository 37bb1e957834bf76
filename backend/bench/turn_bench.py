"""Turn benchmark against the fake provider.

    cd backend && venv/bin/python -m bench.turn_bench [--turns N] [--fast MS] [--slow MS]

Prints, per turn, the wall time of a streamed turn against the slower model's
scripted latency (goal: ratio <= 1.05 with two models), and the delay between
a model's answer leaving the fake provider and its event on the stream.
"""
from __future__ import annotations

import argparse
import http.client
import json
import statistics
import tempfile
import time
import uuid
from pathlib import Path


from tests.conftest import Service, run_request
from tests.fake_provider import FakeProvider, RunningServer

A, B = "gpt-4o", "claude-sonnet-4-6"


def timed_turn(client: http.client.HTTPConnection, body: dict) -> tuple[float, dict[str, float]]:
    # http.client sends headers and body in one write: no Nagle/delayed-ACK
    # stall of the client's own making in the figures.
    received: dict[str, float] = {}
    started = time.perf_counter()
    client.request("POST", "/api/orchestrator/run/stream", body=json.dumps(body).encode(),
                   headers={"Content-Type": "application/json"})
    response = client.getresponse()
    while line := response.readline():
        line = line.decode().rstrip("\r\n")
        if not line.startswith("data: ") or line == "data: [DONE]":
            continue
        event = json.loads(line[6:])
        if event["type"] == "model_response":
            received[event["model_id"]] = time.time()
        elif event["type"] != "complete":
            raise RuntimeError(f"turn failed: {event}")
    return (time.perf_counter() - started) * 1000, received


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--turns", type=int, default=8)
    parser.add_argument("--fast", type=int, default=300, help="scripted latency of the faster model (ms)")
    parser.add_argument("--slow", type=int, default=1000, help="scripted latency of the slower model (ms)")
    args = parser.parse_args()
    fake = FakeProvider({"models": {A: {"latency_ms": args.fast}, B: {"latency_ms": args.slow}}})
    provider = RunningServer(fake.app).start()
    service = Service(Path(tempfile.mkdtemp(prefix="quillastro-bench-")), provider.base)
    try:
        client = http.client.HTTPConnection("127.0.0.1", service.port, timeout=60)
        sid = str(uuid.uuid4())
        ratios, delays = [], []
        for n in range(args.turns):
            fake.requests.clear()
            wall, received = timed_turn(client, run_request(sid, "initial" if n == 0 else "continue"))
            for req in fake.requests:
                delays.append((received[req["model"]] - req["answered_at"]) * 1000)
            ratios.append(wall / args.slow)
            print(f"turn {n}: wall {wall:7.1f} ms  slower model {args.slow} ms  ratio {wall / args.slow:.3f}")
        print(f"ratio: median {statistics.median(ratios):.3f}  max {max(ratios):.3f}  (goal <= 1.05)")
        print(f"answer -> stream event delay: median {statistics.median(delays):.1f} ms  "
              f"max {max(delays):.1f} ms  over {len(delays)} answers")
    finally:
        service.stop()
        provider.stop()


if __name__ == "__main__":
    main()
