#!/usr/bin/env python3
"""What the program costs while it waits, under a virtual display: its CPU
over a stretch with another program holding port 8000 (the service cannot
start; the program looks at the port until it is free), beside the same
stretch with its service up, runs interleaved. Prints figures; it asserts
nothing.

  scripts/test-env.sh python3 bench/native/idle_cpu_bench.py \\
      [--program build/quillastro] [--runs 3] [--seconds 60] [--settle 15]

Counted from /proc: every process of the program (the program itself,
WebKit's web and network processes), in % of one core; the service, present
only in the second case, apart. Measured after `--settle` seconds (with the
service up, from its first /health answer), so the start-up is left out.
Figures are min/median/max over the runs, with the load average.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "native", "app"))
from harness import (  # noqa: E402
    SERVICE_PORT,
    Sandbox,
    descendants,
    http_get,
    port_listeners,
    program_pids,
    read_text,
    wait_for,
)

TICKS = os.sysconf("SC_CLK_TCK")
HEALTH = f"http://127.0.0.1:{SERVICE_PORT}/health"


def kind(pid):
    """Which part of the program a process is."""
    name = (read_text(f"/proc/{pid}/comm") or "").strip()
    if "uvicorn" in (read_text(f"/proc/{pid}/cmdline") or ""):
        return "service"
    if name.startswith("WebKitWebProces"):
        return "web process"
    if name.startswith("WebKitNetworkPr"):
        return "network process"
    return "program" if name == "quillastro" else f"other ({name})"


def cpu_ticks(pid):
    fields = (read_text(f"/proc/{pid}/stat") or ")").rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]) if len(fields) > 12 else 0


def measure(sb, seconds):
    """% of one core per part of the program over `seconds`."""
    (program,) = program_pids(sb.exe)
    pids = [program, *descendants(program)]
    before = {pid: cpu_ticks(pid) for pid in pids}
    time.sleep(seconds)
    parts = {}
    for pid in pids:
        used = cpu_ticks(pid) - before[pid]
        parts[kind(pid)] = parts.get(kind(pid), 0.0) + used / TICKS / seconds * 100
    return parts


def run(exe, held, seconds, settle):
    holder = None
    if held:
        # The user's own web server on the port: never the service, left running.
        holder = subprocess.Popen([sys.executable, "-m", "http.server", str(SERVICE_PORT), "--bind", "127.0.0.1"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/")
        if not wait_for(lambda: http_get(HEALTH), 10):
            raise RuntimeError("the holder of port 8000 did not start")
    sb = Sandbox(exe)
    try:
        sb.link_project_service()
        sb.spawn()
        if not held and not wait_for(lambda: (http_get(HEALTH) or (0,))[0] == 200, 90, 0.2):
            raise RuntimeError("the service did not answer")
        time.sleep(settle)
        return measure(sb, seconds)
    finally:
        sb.close()
        if holder:
            holder.kill()
            holder.wait()
        wait_for(lambda: not port_listeners(SERVICE_PORT)[1], 10)


def spread(values):
    s = sorted(values)
    return f"{s[0]:.1f}/{statistics.median(s):.1f}/{s[-1]:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/quillastro", help="the production build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=15)
    args = parser.parse_args()
    exe = os.path.abspath(args.program)
    if port_listeners(SERVICE_PORT)[1]:
        sys.exit(f"port {SERVICE_PORT} is taken: run this inside scripts/test-env.sh")
    cases = {"port 8000 held by another program": True, "service up": False}
    figures = {label: [] for label in cases}
    load = [os.getloadavg()[0]]
    for n in range(args.runs):
        for label, held in cases.items():
            parts = run(exe, held, args.seconds, args.settle)
            figures[label].append(parts)
            load.append(os.getloadavg()[0])
            shown = ", ".join(f"{k} {v:.1f}" for k, v in sorted(parts.items()))
            print(f"run {n}, {label}: {shown} (% of one core over {args.seconds:.0f} s)", flush=True)
    print(f"over {args.runs} interleaved runs of {args.seconds:.0f} s, % of one core, min/median/max "
          f"(load average {min(load):.1f}-{max(load):.1f}):")
    for label, runs in figures.items():
        program = [sum(v for k, v in parts.items() if k != "service") for parts in runs]
        line = f"  {label}: the program and its web engine {spread(program)}"
        if any("service" in parts for parts in runs):
            line += f"; its service {spread([parts.get('service', 0.0) for parts in runs])}"
        print(line)


if __name__ == "__main__":
    main()
