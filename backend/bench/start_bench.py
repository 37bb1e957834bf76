"""Service start benchmark: spawn to the first /health answer, for the service
and for a one-route FastAPI app started the same way (`python -m uvicorn
<module>:app --host 127.0.0.1 --port N`), runs interleaved.

    cd backend && venv/bin/python -m bench.start_bench [--runs N]

Prints each run and the medians, and the ratio service / one-route app
(goal <= 1.25), in wall time and in the child's processor time up to that
answer (steadier on a busy machine). Run it inside scripts/test-env.sh so
that nothing else answers on the ports it picks.
"""
from __future__ import annotations

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BACKEND = Path(__file__).resolve().parent.parent

ONE_ROUTE_APP = """from fastapi import FastAPI

app = FastAPI()


@app.get("/health")
async def health() -> dict:
    return {"status": "ok"}
"""


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _health_ok(port: int) -> bool:
    # A raw request: the probe itself must not cost an HTTP library's import.
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            return s.recv(64).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def _cpu_ms(pid: int) -> float:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def time_start(module: str, cwd: Path, env: dict[str, str]) -> tuple[float, float]:
    """Milliseconds from spawn to the first 200 on /health, and the child's
    processor time by then."""
    port = _free_port()
    started = time.perf_counter()
    proc = subprocess.Popen(
        [sys.executable, "-m", "uvicorn", f"{module}:app", "--host", "127.0.0.1", "--port", str(port)],
        cwd=cwd,
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    try:
        deadline = started + 30
        while time.perf_counter() < deadline:
            if _health_ok(port):
                return (time.perf_counter() - started) * 1000, _cpu_ms(proc.pid)
            if proc.poll() is not None:
                raise RuntimeError(f"{module} ended with code {proc.returncode} before answering")
            time.sleep(0.002)
        raise RuntimeError(f"{module} did not answer /health within 30 s")
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="quillastro-start-") as tmp:
        bare_dir = Path(tmp) / "bare"
        bare_dir.mkdir()
        (bare_dir / "one_route.py").write_text(ONE_ROUTE_APP)
        env = {**os.environ, "QUILLASTRO_DATA_DIR": str(Path(tmp) / "data")}
        # One unmeasured start of each fills the bytecode caches.
        time_start("one_route", bare_dir, env)
        time_start("app.main", BACKEND, env)
        bare, service = [], []
        for n in range(args.runs):
            bare.append(time_start("one_route", bare_dir, env))
            service.append(time_start("app.main", BACKEND, env))
            print(
                f"run {n}: one-route app {bare[-1][0]:6.0f} ms ({bare[-1][1]:4.0f} ms cpu)  "
                f"service {service[-1][0]:6.0f} ms ({service[-1][1]:4.0f} ms cpu)"
            )
    for i, what in ((0, "wall"), (1, "cpu ")):
        b, s = statistics.median(r[i] for r in bare), statistics.median(r[i] for r in service)
        print(
            f"median spawn -> first /health, {what}: one-route app {b:.0f} ms, service {s:.0f} ms, "
            f"ratio {s / b:.2f} (goal <= 1.25)"
        )


if __name__ == "__main__":
    main()
