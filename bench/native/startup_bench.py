#!/usr/bin/env python3
"""Start-up figures of the program against a bare web-view window, under a
virtual display. Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/startup_bench.py \\
      [--program build/quillastro-test] [--bare build/bench/bare_window] [--runs 7]

--program may be given more than once (say, a copy of an earlier build first):
each run starts every program in turn beside the same bare windows, and the
figures of each follow, with the first paint of each against the first's.

Both are started the same way, through WebKit's WebDriver (the program's test
build allows it), runs interleaved, with a third: the bare window showing the
same interface from plain files (web/dist served over loopback), the floor of
the interface itself. For each it prints the time from process start to
DOMContentLoaded, to the first paint (first contentful paint: for the program,
its frame) and to the first render (the page's "first-render" performance mark
when it sets one, else its first paint); for the program also when the
supervisor spawned the service and when the service first answered /health,
against DOMContentLoaded (goals: first paint <= 1.3 x the one-line bare window;
/health no later than DOMContentLoaded). Ratios are min/median/max of the
paired runs, with the load average.
"""
import argparse
import functools
import http.server
import os
import signal
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "native", "app"))
from harness import (  # noqa: E402
    SERVICE_PORT,
    Sandbox,
    alive,
    descendants,
    port_listeners,
    program_pids,
    read_text,
    wait_for,
)

TIMINGS = """
const nav = performance.getEntriesByType('navigation')[0];
const mark = performance.getEntriesByName('first-render', 'mark')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0];
const render = mark || paint;
if (!nav || !render || !paint || !nav.domContentLoadedEventStart) return null;
return {origin: performance.timeOrigin, dcl: nav.domContentLoadedEventStart, render: render.startTime,
        paint: paint.startTime, by: mark ? 'mark' : 'paint'};
"""


class HealthProbe(threading.Thread):
    """Asks the service's /health every 5 ms; keeps the wall time of the first answer."""

    def __init__(self):
        super().__init__(daemon=True)
        self.answered = None
        self.stop = False

    def run(self):
        request = f"GET /health HTTP/1.1\r\nHost: 127.0.0.1:{SERVICE_PORT}\r\nConnection: close\r\n\r\n".encode()
        while not self.stop:
            try:
                with socket.create_connection(("127.0.0.1", SERVICE_PORT), timeout=2) as s:
                    s.sendall(request)
                    if s.recv(16).startswith(b"HTTP/1.1 200"):
                        self.answered = time.time()
                        return
            except OSError:
                pass
            time.sleep(0.005)


def _start_ticks(pid):
    fields = (read_text(f"/proc/{pid}/stat") or ")").rsplit(")", 1)[1].split()
    return int(fields[19]) if len(fields) > 19 else None


def _page_timings(sb):
    started_ms = int(read_text(sb.path("started"))) / 1e6
    t = wait_for(lambda: sb.script(TIMINGS), 20)
    if not t:
        raise RuntimeError("the page gave no DOMContentLoaded or first render")
    return {"dcl": t["origin"] + t["dcl"] - started_ms, "render": t["origin"] + t["render"] - started_ms,
            "paint": t["origin"] + t["paint"] - started_ms, "by": t["by"], "started_ms": started_ms}


def run_program(exe):
    sb = Sandbox(exe)
    probe = HealthProbe()
    service = []
    try:
        sb.link_project_service()
        probe.start()
        sb.start_with_webdriver()
        figures = _page_timings(sb)
        if not wait_for(lambda: probe.answered, 60):
            raise RuntimeError("the service did not answer /health: " + sb.stderr()[-2000:])
        figures["health"] = probe.answered * 1000 - figures["started_ms"]
        (program,) = program_pids(sb.exe)
        service = [p for p in descendants(program) if "uvicorn" in (read_text(f"/proc/{p}/cmdline") or "")]
        if service:
            ticks = os.sysconf("SC_CLK_TCK")
            figures["spawn"] = (_start_ticks(service[0]) - _start_ticks(program)) * 1000 / ticks
        # The close sequence stops the service with the program.
        sb.close_main_window()
        return figures
    finally:
        probe.stop = True
        sb.close()
        for pid in service:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not port_listeners(SERVICE_PORT)[1], 10)


def run_bare(exe, *url):
    sb = Sandbox(exe)
    try:
        sb.start_with_webdriver(*url)
        return _page_timings(sb)
    finally:
        sb.close()


def serve_interface():
    """web/dist over loopback, as plain files; its address."""
    dist = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "dist")
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def handle(self):
            # A window closed mid-transfer is no error of the benchmark's.
            try:
                super().handle()
            except OSError:
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=dist))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/index.html"


def spread(values):
    s = sorted(values)
    return f"{s[0]:.2f}/{statistics.median(s):.2f}/{s[-1]:.2f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", action="append", help="the program's test build (repeatable)")
    parser.add_argument("--bare", default="build/bench/bare_window")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in (args.program or ["build/quillastro-test"])]
    bare = os.path.abspath(args.bare)
    if port_listeners(SERVICE_PORT)[1]:
        sys.exit(f"port {SERVICE_PORT} is taken: run this inside scripts/test-env.sh")
    interface = serve_interface()
    # One unmeasured start of each warms the disk cache.
    run_bare(bare)
    run_bare(bare, interface)
    for program in programs:
        run_program(program)
    p_runs, b_runs, f_runs, load = [[] for _ in programs], [], [], [os.getloadavg()[0]]
    for n in range(args.runs):
        for i, program in enumerate(programs):
            p_runs[i].append(run_program(program))
        b_runs.append(run_bare(bare))
        f_runs.append(run_bare(bare, interface))
        load.append(os.getloadavg()[0])
        b, f = b_runs[-1], f_runs[-1]
        for i, runs in enumerate(p_runs):
            p = runs[-1]
            print(f"run {n}: program{'' if len(programs) == 1 else f' {i}'} DOMContentLoaded {p['dcl']:5.0f} ms, "
                  f"first paint {p['paint']:5.0f} ms, first render {p['render']:5.0f} ms ({p['by']}), service spawned "
                  f"{p.get('spawn', float('nan')):4.0f} ms, /health {p['health']:5.0f} ms")
        print(f"run {n}: bare window DOMContentLoaded {b['dcl']:5.0f} ms, first paint {b['paint']:5.0f} ms | "
              f"interface from files: first paint {f['paint']:5.0f} ms, first render {f['render']:5.0f} ms")

    def med(runs, key):
        return statistics.median(r[key] for r in runs if key in r)

    print(f"over {args.runs} paired runs, from process start (ratios min/median/max; load average "
          f"{min(load):.1f}-{max(load):.1f}):")
    for i, program in enumerate(programs):
        runs = p_runs[i]
        if len(programs) > 1:
            print(f"program {i}: {program}")
        for key, what in (("dcl", "DOMContentLoaded"), ("paint", "first paint"), ("render", "first render")):
            print(f"  {what}: program {med(runs, key):.0f} ms, one-line bare window {med(b_runs, key):.0f} ms, "
                  f"interface from files {med(f_runs, key):.0f} ms; program / one-line "
                  f"{spread([p[key] / b[key] for p, b in zip(runs, b_runs)])}"
                  + (" (goal <= 1.3)" if key == "paint" else "")
                  + f", program / interface from files {spread([p[key] / f[key] for p, f in zip(runs, f_runs)])}")
        if any("spawn" in r for r in runs):
            print(f"  service spawned by the supervisor: {med(runs, 'spawn'):.0f} ms")
        health, dcl = med(runs, "health"), med(runs, "dcl")
        print(f"  service ready (first /health answer): {health:.0f} ms, {health - dcl:+.0f} ms from the program's "
              f"DOMContentLoaded (goal <= 0); per run: "
              + ", ".join(f"{r['health'] - r['dcl']:+.0f}" for r in runs))
        if i:
            print(f"  first paint, program {i} / program 0: "
                  f"{spread([p['paint'] / q['paint'] for p, q in zip(runs, p_runs[0])])}")


if __name__ == "__main__":
    main()
