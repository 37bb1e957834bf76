#!/usr/bin/env python3
"""Figures of a cross dialogue in the real window, under a virtual display.
Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/cross_dialogue_bench.py \\
      [--program build/quillastro-test] [--turns 50] [--slow-ms 1500]

The program runs with the project's service, which talks to the fake provider:
the fast model answers after 200 ms, the slow one after --slow-ms. For the first
turns it prints the wall time from the click to the slower answer on screen
against the slower model's latency (the rest is what the service, the stream
and the page add). The page itself times each turn: from the click event on the
launch or continue button to the first frame after the answer entered the page;
the driver only reads the result, so its round trips and polling are not
counted (the driver's own figure is printed beside it). Then the remaining turns run with no provider latency until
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

# Timed in the page: the click on launch or continue, and the first frame after
# each answer text entered the document. textContent needs no layout, so the
# watcher does not slow the page it measures.
RECORDER = r"""
if (!window.__benchShown) {
  window.__benchShown = {};
  window.__benchClicks = [];
  const pattern = /(?:Fast|Slow) answer \d+\./g;
  document.addEventListener('click', (e) => {
    if (e.target.closest('[data-testid=cross-launch], [data-testid=cross-continue]'))
      window.__benchClicks.push(performance.now());
  }, true);
  new MutationObserver(() => {
    const found = (document.body.textContent || '').match(pattern) || [];
    const fresh = found.filter((text) => !(text in window.__benchShown));
    if (!fresh.length) return;
    for (const text of fresh) window.__benchShown[text] = null;
    requestAnimationFrame(() => {
      const now = performance.now();
      for (const text of fresh) window.__benchShown[text] = now;
    });
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
}
"""
# The test's text check, answered from the recorder once it runs (no innerText layout per poll).
HAS_TEXT = "return document.body.innerText.includes(arguments[0])"
RECORDED_TEXT = (
    "return window.__benchShown ? typeof window.__benchShown[arguments[0]] === 'number'"
    " : document.body.innerText.includes(arguments[0])"
)


class RecordingSandbox:
    """The sandbox as the debate steps use it, with the page recorder installed before each timed click."""

    def __init__(self, sb):
        self._sb = sb

    def __getattr__(self, name):
        return getattr(self._sb, name)

    def click(self, css):
        if css in ("[data-testid=cross-launch]", "[data-testid=cross-continue]"):
            self._sb.script(RECORDER)
        self._sb.click(css)

    def script(self, source, *args, **kwargs):
        return self._sb.script(RECORDED_TEXT if source == HAS_TEXT else source, *args, **kwargs)


def page_timings(sb, turns):
    """Per turn, the ms from its click to the first frame showing the slower answer."""
    clicks = sb.script("return window.__benchClicks")
    shown = sb.script("return window.__benchShown")
    check(len(clicks) >= turns, f"the page saw {len(clicks)} clicks for {turns} turns")
    return [shown[f"Slow answer {n + 1}."] - clicks[n] for n in range(turns)]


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
    request = urllib.request.Request(
        base + "/_fake/script",
        data=json.dumps(script).encode(),
        method="POST",
        headers={"Content-Type": "application/json"},
    )
    urllib.request.urlopen(request, timeout=10).read()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(PROJECT, "build", "quillastro-test"))
    parser.add_argument("--turns", type=int, default=50)
    parser.add_argument("--slow-ms", type=int, default=1500)
    args = parser.parse_args()

    cleanups = []
    folder = tempfile.mkdtemp(prefix="qab-cross.")
    script = {
        "models": {
            FAST: {"texts": ["Fast answer {n}."], "latency_ms": 200, "tokens_out": 400},
            SLOW: {"texts": ["Slow answer {n}."], "latency_ms": args.slow_ms, "tokens_out": 400},
        }
    }
    base = start_fake_provider(folder, script, cleanups.append)
    sb = Sandbox(
        args.program,
        QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
        QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1",
    )
    try:
        sb.link_project_service()
        sb.start_with_webdriver()
        ready = lambda: sb.script(
            "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState"
        )
        check(wait_for(lambda: ready() == "ready", 90, 0.2), "the service did not turn ready")
        for provider, key in (("openai", "sk-bench-openai"), ("mistral", "bench-mistral")):
            sb.invoke("api_key_save", {"provider": provider, "key": key})
        reload_page(sb)
        check(wait_for(lambda: ready() == "ready", 30, 0.2), "the service did not turn ready after the reload")

        (program,) = program_pids(sb.exe)
        baseline = sum(rss_kib(p) for p in [program, *descendants(program)])
        driver = run_through_a_debate(check, RecordingSandbox(sb), continues=TIMED_TURNS - 1)
        timings = page_timings(sb, len(driver))
        print(
            f"turn wall time, slower model answering after {args.slow_ms} ms ({len(timings)} turns, "
            "turn 0 the launch; timed in the page, the driver's figure beside it):"
        )
        for i, (ms, seen) in enumerate(zip(timings, driver)):
            print(
                f"  turn {i}: {ms:8.0f} ms  (+{ms - args.slow_ms:6.0f} ms over the slower model)  driver {seen:6.0f} ms"
            )
        continues = timings[1:]
        for label, values in (("all turns", timings), ("continues", continues)):
            median = statistics.median(values)
            print(f"  median, {label}: {median:8.0f} ms  ratio to the slower model: {median / args.slow_ms:.2f}")

        set_script(
            base,
            {
                "models": {
                    m: {
                        "texts": [f"{m} answer {{n}}. " + "Words of a long answer. " * 60],
                        "latency_ms": 0,
                        "tokens_out": 400,
                    }
                    for m in (FAST, SLOW)
                }
            },
        )
        for n in range(TIMED_TURNS, args.turns):
            enabled = lambda: sb.script(
                "const b = document.querySelector('[data-testid=cross-continue]'); return b && !b.disabled"
            )
            check(wait_for(enabled, 60, 0.02), f"continue stays disabled before turn {n}")
            sb.click("[data-testid=cross-continue]")
            check(
                wait_for(
                    lambda: sb.script("return document.querySelectorAll('[data-list-entry]').length") > n, 60, 0.05
                ),
                f"turn {n} did not show",
            )
        wait_for(lambda: False, 3)  # the last save and the page settle
        entries = sb.script("return document.querySelectorAll('[data-list-entry]').length")
        pids = [program, *descendants(program)]
        sizes = sorted(((rss_kib(p), p) for p in pids), reverse=True)
        print(
            f"memory with a {entries}-turn session open: {sum(k for k, _ in sizes) / 1024:.1f} MiB RSS "
            f"over {len(sizes)} processes (before the first turn: {baseline / 1024:.1f} MiB)"
        )
        for kib, pid in sizes:
            print(f"  {name_of(pid):<20} {kib / 1024:8.1f} MiB")
        sb.close_main_window()
    finally:
        sb.close()
        for stop in cleanups:
            stop()


if __name__ == "__main__":
    main()
