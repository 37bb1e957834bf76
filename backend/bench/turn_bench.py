"""Turn benchmark against the fake provider.

    cd backend && venv/bin/python -m bench.turn_bench [--turns N] [--fast MS] [--middle MS] [--slow MS]
                                                      [--only cross|trilogue]

Prints, per turn, the wall time of a streamed turn against the slowest model's
scripted latency (goal: ratio <= 1.05), first for a two-model cross dialogue
(fast and slow models), then for a three-model trilogue (fast, middle and slow
models), and the delay between a model's answer leaving the fake provider and
its event on the stream.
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

A, B, C = "gpt-4o", "claude-sonnet-4-6", "gemini-2.5-pro"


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


def session_turns(client: http.client.HTTPConnection, fake: FakeProvider, turns: int, slowest: int,
                  models: tuple[str, ...], strategy: str) -> None:
    sid = str(uuid.uuid4())
    ratios, delays = [], []
    for n in range(turns):
        fake.requests.clear()
        body = run_request(sid, "initial" if n == 0 else "continue", models=models, strategy=strategy)
        wall, received = timed_turn(client, body)
        for req in fake.requests:
            delays.append((received[req["model"]] - req["answered_at"]) * 1000)
        ratios.append(wall / slowest)
        print(f"turn {n}: wall {wall:7.1f} ms  slowest model {slowest} ms  ratio {wall / slowest:.3f}")
    print(f"ratio: median {statistics.median(ratios):.3f}  max {max(ratios):.3f}  (goal <= 1.05)")
    print(f"answer -> stream event delay: median {statistics.median(delays):.1f} ms  "
          f"max {max(delays):.1f} ms  over {len(delays)} answers")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--turns", type=int, default=8)
    parser.add_argument("--fast", type=int, default=300, help="scripted latency of the fastest model (ms)")
    parser.add_argument("--middle", type=int, default=600, help="scripted latency of the trilogue's third model (ms)")
    parser.add_argument("--slow", type=int, default=1000, help="scripted latency of the slowest model (ms)")
    parser.add_argument("--only", choices=("cross", "trilogue"), help="run one of the two benchmarks")
    args = parser.parse_args()
    fake = FakeProvider({"models": {A: {"latency_ms": args.fast}, B: {"latency_ms": args.slow},
                                    C: {"latency_ms": args.middle}}})
    provider = RunningServer(fake.app).start()
    service = Service(Path(tempfile.mkdtemp(prefix="quillastro-bench-")), provider.base)
    try:
        client = http.client.HTTPConnection("127.0.0.1", service.port, timeout=60)
        if args.only != "trilogue":
            print(f"cross dialogue, two models ({args.fast} / {args.slow} ms)")
            session_turns(client, fake, args.turns, args.slow, (A, B), "cross_dialogue")
        if args.only != "cross":
            print(f"trilogue, three models ({args.fast} / {args.middle} / {args.slow} ms)")
            session_turns(client, fake, args.turns, args.slow, (A, B, C), "cross_trilogue")
    finally:
        service.stop()
        provider.stop()


if __name__ == "__main__":
    main()
