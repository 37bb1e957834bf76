#!/usr/bin/env python3
"""Figures of a cross dialogue in the real window, under a virtual display.
Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/cross_dialogue_bench.py \\
      [--program build/quillastro-test] [--turns 50] [--slow-ms 1500]

The program runs with the project's service, which talks to the fake provider:
the fast model answers after 200 ms, the slow one after --slow-ms. For the first
turns it prints the wall time from the click to the slower answer on screen
against the slower model's latency (the rest is what the service, the stream
and the page add). Then the remaining turns run with no provider latency until
the session holds --turns turns, and it prints the resident memory (RSS) of the
program and every process under it (web engine, service), summed and apiece,
beside the sum on the configuration screen before the first turn.
"""
import argparse
import json
import os
import statistics
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "native", "app"))
from harness import PROJECT, Sandbox, descendants, program_pids, read_text, wait_for  # noqa: E402
from test_cross_dialogue import FAST, SLOW, reload_page, run_through_a_debate, start_fake_provider  # noqa: E402

TIMED_TURNS = 5


def rss_kib(pid):
    status = read_text(f"/proc/{pid}/status") or ""
    for line in status.splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def name_of(pid):
    return (read_text(f"/proc/{pid}/comm") or "?").strip()


def check(condition, message):
    if not condition:
        raise RuntimeError(message)


def set_script(base, script):
    request = urllib.request.Request(base + "/_fake/script", data=json.dumps(script).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    urllib.request.urlopen(request, timeout=10).read()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(PROJECT, "build", "quillastro-test"))
    parser.add_argument("--turns", type=int, default=50)
    parser.add_argument("--slow-ms", type=int, default=1500)
    args = parser.parse_args()

    cleanups = []
    folder = tempfile.mkdtemp(prefix="qab-cross.")
    script = {"models": {FAST: {"texts": ["Fast answer {n}."], "latency_ms": 200, "tokens_out": 400},
                         SLOW: {"texts": ["Slow answer {n}."], "latency_ms": args.slow_ms, "tokens_out": 400}}}
    base = start_fake_provider(folder, script, cleanups.append)
    sb = Sandbox(args.program, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                 QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
    try:
        sb.link_project_service()
        sb.start_with_webdriver()
        ready = lambda: sb.script(
            "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")
        check(wait_for(lambda: ready() == "ready", 90, 0.2), "the service did not turn ready")
        for provider, key in (("openai", "sk-bench-openai"), ("mistral", "bench-mistral")):
            sb.invoke("api_key_save", {"provider": provider, "key": key})
        reload_page(sb)
        check(wait_for(lambda: ready() == "ready", 30, 0.2), "the service did not turn ready after the reload")

        (program,) = program_pids(sb.exe)
        baseline = sum(rss_kib(p) for p in [program, *descendants(program)])
        timings = run_through_a_debate(check, sb, continues=TIMED_TURNS - 1)
        print(f"turn wall time, slower model answering after {args.slow_ms} ms ({len(timings)} turns):")
        for i, ms in enumerate(timings):
            print(f"  turn {i}: {ms:8.0f} ms  (+{ms - args.slow_ms:6.0f} ms over the slower model)")
        print(f"  median: {statistics.median(timings):8.0f} ms  ratio to the slower model: "
              f"{statistics.median(timings) / args.slow_ms:.2f}")

        set_script(base, {"models": {m: {"texts": [f"{m} answer {{n}}. " + "Words of a long answer. " * 60],
                                         "latency_ms": 0, "tokens_out": 400} for m in (FAST, SLOW)}})
        for n in range(TIMED_TURNS, args.turns):
            enabled = lambda: sb.script(
                "const b = document.querySelector('[data-testid=cross-continue]'); return b && !b.disabled")
            check(wait_for(enabled, 60, 0.02), f"continue stays disabled before turn {n}")
            sb.click("[data-testid=cross-continue]")
            check(wait_for(lambda: sb.script("return document.querySelectorAll('[data-turn-entry]').length") > n,
                           60, 0.05), f"turn {n} did not show")
        wait_for(lambda: False, 3)  # the last save and the page settle
        entries = sb.script("return document.querySelectorAll('[data-turn-entry]').length")
        pids = [program, *descendants(program)]
        sizes = sorted(((rss_kib(p), p) for p in pids), reverse=True)
        print(f"memory with a {entries}-turn session open: {sum(k for k, _ in sizes) / 1024:.1f} MiB RSS "
              f"over {len(sizes)} processes (before the first turn: {baseline / 1024:.1f} MiB)")
        for kib, pid in sizes:
            print(f"  {name_of(pid):<20} {kib / 1024:8.1f} MiB")
        sb.close_main_window()
    finally:
        sb.close()
        for stop in cleanups:
            stop()


if __name__ == "__main__":
    main()
