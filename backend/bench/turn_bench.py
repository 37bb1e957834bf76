"""Turn benchmark against the fake provider.

    cd backend && venv/bin/python -m bench.turn_bench [--turns N] [--pairs 300/1000,1000/1000,30/100]
                                                      [--trilogue FAST/MIDDLE/SLOW] [--only cross|trilogue]

Prints, per turn and first turn included, the wall time of a streamed turn
against the slower model's scripted latency (goal: ratio <= 1.03), for a
two-model cross dialogue at each latency pair, then for a three-model
trilogue, and the delay between a model's answer leaving the fake provider
and its event on the stream. Each series is a new session on one service,
started like the supervisor starts it; the turns begin a second after its
first /health answer, as no page can send one sooner (it must show its
screen first). One turn sent straight after that answer is shown apart.
Last, each pair's two calls through a bare relay (bench/relay_floor.py) show
the best this machine allows.
"""
from __future__ import annotations

import argparse
import http.client
import json
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path


from tests.conftest import Service, _free_port, run_request

A, B, C = "gpt-4o", "claude-sonnet-4-6", "gemini-2.5-pro"


class FakeProcess:
    """The fake provider in a process of its own, as a real provider is: in
    this one it would share the interpreter lock with the benchmark's client
    and answer late whenever the client parses an event."""

    def __init__(self) -> None:
        self.port = _free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "tests.fake_provider", "--port", str(self.port)],
            cwd=Path(__file__).resolve().parents[1],
            stdout=subprocess.DEVNULL,
        )
        deadline = time.time() + 20
        while True:
            try:
                self.reset({})
                return
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)

    def _call(self, method: str, path: str, body=None):
        # A connection per call: the fake closes idle ones between series.
        control = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            control.request(method, path, body=json.dumps(body).encode() if body is not None else None)
            return json.loads(control.getresponse().read())
        finally:
            control.close()

    def reset(self, script: dict) -> None:
        self._call("POST", "/_fake/script", script)

    def requests(self) -> list[dict]:
        return self._call("GET", "/_fake/requests")

    def stop(self) -> None:
        self.proc.terminate()
        self.proc.wait(timeout=10)


def timed_turn(
    client: http.client.HTTPConnection, body: dict, path: str = "/api/orchestrator/run/stream"
) -> tuple[float, dict[str, float]]:
    # http.client sends headers and body in one write: no Nagle/delayed-ACK
    # stall of the client's own making in the figures.
    received: dict[str, float] = {}
    started = time.perf_counter()
    client.request(
        "POST",
        path,
        body=json.dumps(body).encode(),
        headers={"Content-Type": "application/json"},
    )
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


def session_turns(
    client: http.client.HTTPConnection,
    fake: FakeProcess,
    turns: int,
    slowest: int,
    models: tuple[str, ...],
    strategy: str,
) -> None:
    sid = str(uuid.uuid4())
    ratios, delays = [], []
    for n in range(turns):
        seen = len(fake.requests())
        body = run_request(sid, "initial" if n == 0 else "continue", models=models, strategy=strategy)
        wall, received = timed_turn(client, body)
        for req in fake.requests()[seen:]:
            delays.append((received[req["model"]] - req["answered_at"]) * 1000)
        ratios.append(wall / slowest)
        print(f"turn {n}: wall {wall:7.1f} ms  slowest model {slowest} ms  ratio {wall / slowest:.3f}")
    print(
        f"ratio: median {statistics.median(ratios):.3f}  max {max(ratios):.3f}  first {ratios[0]:.3f}  "
        f"(goal <= 1.03)"
    )
    print(
        f"answer -> stream event delay: median {statistics.median(delays):.1f} ms  "
        f"max {max(delays):.1f} ms  over {len(delays)} answers"
    )


def relay_floor(relay: http.client.HTTPConnection, fake: FakeProcess, turns: int, slowest: int) -> None:
    walls = []
    for _ in range(turns):
        body = {"port": fake.port, "models": [A, B], "prompt": "x" * 3000}
        walls.append(timed_turn(relay, body, "/")[0])
    wall = statistics.median(walls)
    print(f"a bare relay of the same two calls: median {wall:.1f} ms  ratio {wall / slowest:.3f}")


def _latencies(text: str, count: int) -> list[tuple[int, ...]]:
    series = [tuple(int(ms) for ms in item.split("/")) for item in text.split(",") if item.strip()]
    if any(len(s) != count for s in series):
        raise SystemExit(f"expected {count} latencies per series: {text}")
    return series


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--turns", type=int, default=6)
    parser.add_argument(
        "--pairs",
        default="300/1000,1000/1000,30/100",
        help="scripted latencies (ms) of the cross dialogue's two models, per series",
    )
    parser.add_argument("--trilogue", default="300/600/1000", help="scripted latencies (ms) of the trilogue's models")
    parser.add_argument("--only", choices=("cross", "trilogue"), help="run one of the two benchmarks")
    args = parser.parse_args()
    pairs = _latencies(args.pairs, 2)
    trilogue = _latencies(args.trilogue, 3)[0]
    fake = FakeProcess()
    service = Service(Path(tempfile.mkdtemp(prefix="quillastro-bench-")), fake.base)
    relay_port = _free_port()
    relay_process = subprocess.Popen(
        [sys.executable, "-m", "uvicorn", "bench.relay_floor:app", "--port", str(relay_port), "--log-level", "warning"],
        cwd=Path(__file__).resolve().parents[1],
    )
    try:
        deadline = time.time() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", relay_port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        client = http.client.HTTPConnection("127.0.0.1", service.port, timeout=60)
        fast, slow = pairs[0]
        fake.reset({"models": {A: {"latency_ms": fast}, B: {"latency_ms": slow}}})
        wall, _ = timed_turn(client, run_request(str(uuid.uuid4()), models=(A, B)))
        print(
            f"turn straight after the first /health answer ({fast} / {slow} ms): wall {wall:.1f} ms, "
            f"ratio {wall / slow:.3f} (no page sends one this early)"
        )
        if args.only != "trilogue":
            for fast, slow in pairs:
                time.sleep(1.0)
                fake.reset({"models": {A: {"latency_ms": fast}, B: {"latency_ms": slow}}})
                print(f"cross dialogue, two models ({fast} / {slow} ms)")
                session_turns(client, fake, args.turns, max(fast, slow), (A, B), "cross_dialogue")
        if args.only != "cross":
            time.sleep(1.0)
            fake.reset(
                {
                    "models": {
                        A: {"latency_ms": trilogue[0]},
                        C: {"latency_ms": trilogue[1]},
                        B: {"latency_ms": trilogue[2]},
                    }
                }
            )
            print("trilogue, three models ({} / {} / {} ms)".format(*trilogue))
            session_turns(client, fake, args.turns, max(trilogue), (A, B, C), "cross_trilogue")
        if args.only != "trilogue":
            for fast, slow in pairs:
                fake.reset({"models": {A: {"latency_ms": fast}, B: {"latency_ms": slow}}})
                relay = http.client.HTTPConnection("127.0.0.1", relay_port, timeout=60)
                print(f"floor of this machine ({fast} / {slow} ms)")
                relay_floor(relay, fake, args.turns, max(fast, slow))
                relay.close()
    finally:
        relay_process.terminate()
        relay_process.wait(timeout=10)
        service.stop()
        fake.stop()


if __name__ == "__main__":
    main()
