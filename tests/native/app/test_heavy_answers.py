"""Answers as large as the service accepts, in the real window: long prose and
long Markdown tables are shown whole and the page keeps answering while they
come in. For each case the longest stall of the page's thread, from the click
on launch until the whole answer is in the page, is printed as a figure (not
asserted: it depends on the machine)."""
import os
import shutil
import sys
import tempfile
import unittest

from harness import Sandbox, wait_for
from test_cross_dialogue import FAST, KEYS, SLOW, configure_debate, start_fake_provider

EXE = os.environ.get("QUILLASTRO_EXE")
END = "End of the long answer."


def prose(size):
    """About `size` characters of Markdown prose: headings, paragraphs, lists, emphasis."""
    words = "the argument rests on evidence that neither model has yet weighed against its premise".split()
    parts, length, n = [], 0, 0
    while length < size:
        if n % 40 == 0:
            part = f"## Section {n // 40}\n\n"
        elif n % 9 == 0:
            part = f"- Risk: point {n} of **the list**\n- Gain: another point\n\n"
        else:
            part = " ".join(words[(n + i) % len(words)] for i in range(60)) + f" ({n}).\n\n"
        parts.append(part)
        length += len(part)
        n += 1
    return "".join(parts) + END


def table(rows):
    lines = ["| # | city | result | note |", "|---|---|---|---|"]
    lines += [f"| {i} | City {i} | *{i % 7} fewer* accidents | row {i} of the table |" for i in range(rows)]
    return "\n".join(lines) + f"\n\n{END}"


CASES = [
    # What a first turn costs the page with an answer of no size: the figures below compare with it.
    ("a short answer", lambda: "A short answer. " + END),
    ("a 1 MB answer", lambda: prose(1_000_000)),
    ("a 5 MB answer", lambda: prose(5_000_000)),
    ("a table of 1,000 rows", lambda: table(1_000)),
    ("a table of 10,000 rows", lambda: table(10_000)),
]

# Records the longest gap between timer callbacks: while the page's thread is
# busy no timer runs, so the gap is how long it was held.
WATCH = """
window.__stall = { max: 0, last: performance.now(), start: performance.now(), gaps: [] };
const tick = () => {
  const now = performance.now();
  const gap = now - window.__stall.last;
  window.__stall.max = Math.max(window.__stall.max, gap);
  if (gap > 100) window.__stall.gaps.push(`${Math.round(gap)} ms at ${Math.round(window.__stall.last - window.__stall.start)}`);
  window.__stall.last = now;
  window.__stallTimer = setTimeout(tick, 4);
};
tick();
"""
SHOWN = """
const cards = document.querySelectorAll('[data-testid=turn-response]');
return [...cards].some((c) => c.textContent.includes(arguments[0])) &&
  !document.querySelector('[data-testid=turn-response] [aria-busy=true]');
"""


class HeavyAnswers(unittest.TestCase):
    def run_case(self, label, text):
        folder = tempfile.mkdtemp(prefix="qaw-heavy.")
        self.addCleanup(shutil.rmtree, folder, True)
        script = {"models": {FAST: {"texts": [text], "latency_ms": 100},
                             SLOW: {"texts": ["A short answer."], "latency_ms": 100}}}
        cleanups = []
        self.addCleanup(lambda: [stop() for stop in reversed(cleanups)])
        base = start_fake_provider(folder, script, cleanups.append)
        sb = Sandbox(EXE, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                     QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
        cleanups.append(sb.close)
        sb.link_project_service()
        sb.start_with_webdriver()
        ready = lambda: sb.script(
            "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")
        self.assertTrue(wait_for(lambda: ready() == "ready", 90, 0.2), f"service state: {ready()}")
        for provider, key in KEYS.items():
            sb.invoke("api_key_save", {"provider": provider, "key": key})
        sb.wd("POST", f"/session/{sb.session}/refresh", {})
        sb.wait_page()
        self.assertTrue(wait_for(lambda: ready() == "ready", 30, 0.2))
        configure_debate(self.assertTrue, sb)

        sb.script(WATCH)
        sb.click("[data-testid=cross-launch]")
        self.assertTrue(wait_for(lambda: sb.script(SHOWN, END), 240, 0.5), f"{label}: the answer was not shown whole")
        wait_for(lambda: False, 1)  # what follows the answer (save, charts) runs too
        stall, gaps = sb.script("clearTimeout(window.__stallTimer); return [window.__stall.max, window.__stall.gaps]")
        # The page still answers: a click toggles the intervention box.
        shown = "return !!document.querySelector('[data-testid=cross-intervention]')"
        before = sb.script(shown)
        sb.script("document.querySelector('[data-testid=cross-intervention-toggle]').click()")
        self.assertTrue(wait_for(lambda: sb.script(shown) != before, 10, 0.1), f"{label}: the page no longer answers")
        print(f"{label} ({len(text):,} characters): longest stall of the page's thread {stall:.0f} ms "
              f"(stalls over 100 ms, from the click: {', '.join(gaps) or 'none'})", file=sys.stderr)
        # The keyring outlives the sandbox: leave it as the next window test expects it.
        for provider in KEYS:
            sb.invoke("api_key_clear", {"provider": provider})
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    def test_heavy_answers(self):
        only = os.environ.get("QUILLASTRO_HEAVY_CASES")
        for label, make in CASES:
            if only and not any(word in label for word in only.split(";")):
                continue
            with self.subTest(label):
                self.run_case(label, make())


if __name__ == "__main__":
    EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
    unittest.main()
