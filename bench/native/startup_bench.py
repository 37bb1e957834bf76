#!/usr/bin/env python3
"""Time from process start to the page's DOMContentLoaded, under a virtual
display. Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/startup_bench.py build/quillastro [runs]
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "native", "window"))
from harness import Sandbox, read_text  # noqa: E402


def one_run(exe):
    sb = Sandbox(exe)
    try:
        sb.start_with_webdriver()
        started_ns = int(read_text(sb.path("started")))
        dcl_ms = sb.script(
            "const n = performance.getEntriesByType('navigation')[0];"
            "return performance.timeOrigin + n.domContentLoadedEventStart;")
        return dcl_ms - started_ns / 1e6
    finally:
        sb.close()


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/quillastro")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    # Includes WebKit's own process start-up; the first run also warms the disk cache.
    times = [one_run(exe) for _ in range(runs)]
    for i, t in enumerate(times, 1):
        print(f"run {i}: {t:.0f} ms from process start to DOMContentLoaded")
    print(f"median {statistics.median(times):.0f} ms, min {min(times):.0f} ms, max {max(times):.0f} ms ({runs} runs)")


if __name__ == "__main__":
    main()
