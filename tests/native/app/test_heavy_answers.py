"""Answers as large as the service accepts, in the real window: long prose and
long Markdown tables are shown (a long one collapsed, its beginning first and
more at each "Show more") and the page keeps answering while they come in. One
session takes them in turn (a short answer first, the reference); another takes
answers that are one long block each (a list, a paragraph, deep emphasis, a
table of long rows). For each turn two figures are printed, not asserted (they
depend on the machine): the longest stall of the page's thread from the click
until the turn is shown and stored, and then over three "Show more". Each turn
is stored whole: its answers read back from the session database. A turn coming
in leaves the turns drawn before it as they were styled: the list's height for
boxes never measured does not change, and each entry keeps its border's width."""
import os
import shutil
import sys
import tempfile
import unittest

from harness import Sandbox, wait_for
from test_cross_dialogue import FAST, KEYS, SLOW, configure_debate, start_fake_provider

EXE = os.environ.get("QUILLASTRO_EXE")
MIB = 1024 * 1024


def end(n):
    return f"End of answer {n}."


def prose(size, n):
    """About `size` characters of Markdown prose: headings, paragraphs, lists, emphasis."""
    words = "the argument rests on evidence that neither model has yet weighed against its premise".split()
    parts, length, k = [], 0, 0
    while length < size:
        if k % 40 == 0:
            part = f"## Section {k // 40}\n\n"
        elif k % 9 == 0:
            part = f"- Risk: point {k} of **the list**\n- Gain: another point\n\n"
        else:
            part = " ".join(words[(k + i) % len(words)] for i in range(60)) + f" ({k}).\n\n"
        parts.append(part)
        length += len(part)
        k += 1
    return "".join(parts) + end(n)


def table(rows, n):
    lines = ["| # | city | result | note |", "|---|---|---|---|"]
    lines += [f"| {i} | City {i} | *{i % 7} fewer* accidents | row {i} of the table |" for i in range(rows)]
    return "\n".join(lines) + f"\n\n{end(n)}"


def sentences(size):
    """About `size` characters of sentences in one paragraph."""
    words = "the argument rests on evidence that neither model has yet weighed against its premise".split()
    parts, length, k = [], 0, 0
    while length < size:
        part = " ".join(words[(k + i) % len(words)] for i in range(12 + k % 7)).capitalize() + f" ({k}). "
        parts.append(part)
        length += len(part)
        k += 1
    return "".join(parts)


# What a turn costs the page with an answer of no size: the figures below compare with it.
SHORT = ("a short answer", lambda n: f"A short answer. {end(n)}")

CASES = [
    SHORT,
    ("a table of 1,000 rows", lambda n: table(1_000, n)),
    ("a table of 10,000 rows", lambda n: table(10_000, n)),
    ("a 1 MB answer", lambda n: prose(1_000_000, n)),
    ("a 5 MB answer", lambda n: prose(5_000_000, n)),
    ("a 15 MiB answer", lambda n: prose(15 * MIB, n)),
]

# Answers of one block each, however long.
LONG_BLOCKS = [
    SHORT,
    ("a list of 20,000 labelled items",
     lambda n: "\n".join(f"- **Label {i}**: the point made about item {i}, in words" for i in range(20_000))
     + f"\n\n{end(n)}"),
    ("a 1 MB paragraph", lambda n: sentences(1_000_000) + end(n)),
    ("emphasis 50,000 deep", lambda n: "*" * 50_000 + "a" + "*" * 50_000 + f"\n\n{end(n)}"),
    ("a table of 2,000 long rows",
     lambda n: "| # | argument |\n|---|---|\n" + "\n".join(f"| {i} | {sentences(500)} |" for i in range(2_000))
     + f"\n\n{end(n)}"),
]

# Records the gaps between timer callbacks: while the page's thread is busy no
# timer runs, so a gap is how long it was held.
WATCH = """
window.__stall = { max: 0, last: performance.now(), start: performance.now(), gaps: [] };
clearTimeout(window.__stallTimer);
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
# The turn's card shows its answer: nothing of it waits, and either its end
# is in or more can be asked for.
SHOWN = """
const card = document.querySelector(`[data-testid=turn-card][data-turn-index="${arguments[1]}"]`);
if (!card || card.querySelector('[aria-busy=true]')) return false;
const more = card.querySelector('[data-testid=markdown-show-more]');
if (more) return more.disabled ? false : 'more';
return [...card.querySelectorAll('.markdown-content')].some((m) => (m.lastElementChild || m).textContent.includes(arguments[0]));
"""
SHOW_MORE = """
document.querySelector(`[data-testid=turn-card][data-turn-index="${arguments[0]}"] [data-testid=markdown-show-more]`).click();
"""
TURNS_SHOWN = "return [...document.querySelectorAll('[data-testid=turn-card]')].map((c) => c.dataset.turnIndex)"
ERROR_SHOWN = "const e = document.querySelector('[data-testid=cross-error]'); return e && e.textContent"
CONTINUE_ENABLED = "const b = document.querySelector('[data-testid=cross-continue]'); return !!b && !b.disabled"
INTERVENTION_SHOWN = "return !!document.querySelector('[data-testid=cross-intervention]')"


def page_value(sb, source, *args):
    """A script's result, or None while the page cannot give one (a driver's answer it could not read)."""
    try:
        return sb.script(source, *args)
    except RuntimeError:
        return None


# Every state the header's service status takes, in order, from now on; and
# how long each health request of the page took, as the page saw it.
WATCH_SERVICE = """
const status = document.querySelector('[data-testid=service-status]');
window.__states = [status.dataset.serviceState];
new MutationObserver(() => {
  const state = status.dataset.serviceState;
  if (window.__states[window.__states.length - 1] !== state) window.__states.push(state);
}).observe(status, {attributes: true, attributeFilter: ['data-service-state']});
window.__health = [];
const plain = window.fetch;
window.fetch = (input, init) => {
  const started = performance.now();
  const reply = plain(input, init);
  if (String(input).includes('/health')) {
    const note = (what) => window.__health.push([String(input).includes('nonce=') ? 'challenge' : 'health',
                                                Math.round(performance.now() - started), what]);
    reply.then((r) => note(r.status), (e) => note(String(e)));
  }
  return reply;
};
"""


# The lengths of the answers the session database holds, per stored turn.
STORED_ANSWERS = """
const done = arguments[arguments.length - 1];
const open = indexedDB.open('quillastro-sessions', 1);
open.onerror = () => done(null);
open.onsuccess = () => {
  const get = open.result.transaction('sessionPayloads').objectStore('sessionPayloads').getAll();
  get.onerror = () => done(null);
  get.onsuccess = () => {
    open.result.close();
    const outputs = (turn) => turn.cycles.flatMap((c) => c.steps.flatMap((s) => s.output_payload?.outputs ?? []));
    const lengths = (turn) => outputs(turn).map((o) => (o.response_text ?? '').length);
    done(get.result.flatMap((record) => record.turns.map(lengths)));
  };
};
"""
STALL = "clearTimeout(window.__stallTimer); return [window.__stall.max, window.__stall.gaps]"
# The height the list gives its boxes never measured, each value it takes from now on: a new one
# restyles every drawn turn, and in a session whose turns were all drawn no box takes it.
WATCH_LIST = """
const list = document.querySelector('[data-testid=cross-turn-list] > div');
const value = () => list.style.getPropertyValue('--turn-list-fallback');
window.__fallbacks = [value()];
new MutationObserver(() => {
  if (value() !== window.__fallbacks[window.__fallbacks.length - 1]) window.__fallbacks.push(value());
}).observe(list, {attributes: true, attributeFilter: ['style']});
"""
# Each entry's left border, as drawn: its width, and whether it is painted.
BORDERS = """
return [...document.querySelectorAll('[data-turn-entry]')].map((e) => {
  const style = getComputedStyle(e);
  return [style.borderLeftWidth, style.borderLeftColor !== 'rgba(0, 0, 0, 0)'];
});
"""
# The lengths of the first answers of the turns the recent-turns cache of the session storage holds.
CACHED_ANSWERS = """
const value = sessionStorage.getItem('quillastro-turns-mini-cache-v1');
const outputs = (turn) => turn.cycles.flatMap((c) => c.steps.flatMap((s) => s.output_payload?.outputs ?? []));
return value ? JSON.parse(value).entries.flatMap((e) => e.turns.map((t) => (outputs(t)[0]?.response_text ?? '').length)) : [];
"""


def stored_answers(sb):
    return sb.script(STORED_ANSWERS, asynchronous=True)


def clear_keys(sb):
    for provider in KEYS:
        try:
            sb.invoke("api_key_clear", {"provider": provider})
        except (RuntimeError, OSError):
            pass  # the window has ended: nothing can be cleared through it any more


def open_debate(exe, script, cleanup, check, prepare=None):
    """The program before the fake provider playing `script`, the keys stored, the debate configured
    (after `prepare(sb)`, when given). `cleanup` receives what undoes it; `check(condition, message)` fails the run."""
    folder = tempfile.mkdtemp(prefix="qaw-heavy.")
    cleanup(shutil.rmtree, folder, True)
    base = start_fake_provider(folder, script, cleanup)
    sb = Sandbox(exe, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                 QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
    cleanup(sb.close)
    sb.link_project_service()
    sb.start_with_webdriver()
    ready = lambda: sb.script(
        "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")
    check(wait_for(lambda: ready() == "ready", 90, 0.2), f"service state: {ready()}")
    for provider, key in KEYS.items():
        sb.invoke("api_key_save", {"provider": provider, "key": key})
    # The keyring outlives the sandbox: leave it as the next window test expects it.
    cleanup(clear_keys, sb)
    sb.wd("POST", f"/session/{sb.session}/refresh", {})
    sb.wait_page()
    check(wait_for(lambda: ready() == "ready", 30, 0.2), "the service is not shown ready after a reload")
    if prepare:
        prepare(sb)
    configure_debate(check, sb)
    return sb


def one_turn(sb, n, label, check):
    """Launches (n = 0) or continues, then waits until the turn is shown and stored.
    Returns the longest stall and the stalls over 100 ms until then, and whether more is to be shown."""
    if n > 0:
        check(wait_for(lambda: page_value(sb, CONTINUE_ENABLED), 120, 0.2), f"{label}: continue stays off")
    sb.script(WATCH)
    check(sb.press("[data-testid=cross-launch]" if n == 0 else "[data-testid=cross-continue]"),
          f"{label}: the button stays off")
    shown = wait_for(lambda: page_value(sb, SHOWN, end(n), n), 300, 0.5)
    check(shown, f"{label}: the answer was not shown; the page shows the turns {page_value(sb, TURNS_SHOWN)} "
                 f"and the error {page_value(sb, ERROR_SHOWN)!r}")
    # The turn is stored once the next one may start; what follows it (charts) runs too.
    check(wait_for(lambda: page_value(sb, CONTINUE_ENABLED), 120, 0.2), f"{label}: continue stays off")
    wait_for(lambda: False, 1)
    stall, gaps = sb.script(STALL)
    return stall, gaps, shown


class HeavyAnswers(unittest.TestCase):
    def open_debate(self, script):
        return open_debate(EXE, script, self.addCleanup, self.assertTrue)

    def test_two_answers_of_15_mib_leave_the_service_shown_ready(self):
        """Both models answer 15 MiB in one turn: however long the page and the
        service are busy with them, the header never shows the working service
        as down."""
        text = prose(15 * MIB, 0)
        sb = self.open_debate({"models": {FAST: {"texts": [text], "latency_ms": 100},
                                          SLOW: {"texts": [text], "latency_ms": 100}}})
        sb.script(WATCH)
        sb.script(WATCH_SERVICE)
        self.assertTrue(sb.press("[data-testid=cross-launch]"), "the launch button stays off")
        shown = wait_for(lambda: page_value(sb, SHOWN, end(0), 0), 300, 0.5)
        self.assertTrue(shown, f"the answers were not shown; the page shows the turns {page_value(sb, TURNS_SHOWN)} "
                               f"and the error {page_value(sb, ERROR_SHOWN)!r}")
        # What follows the answers (save, charts), and two health probes more.
        self.assertTrue(wait_for(lambda: page_value(sb, CONTINUE_ENABLED), 120, 0.2), "continue stays off")
        wait_for(lambda: False, 7)
        stall, gaps = sb.script(STALL)
        states, health = sb.script("return [window.__states, window.__health]")
        slowest = max((ms for _, ms, _ in health), default=0)
        print(f"two answers of 15 MiB: longest stall of the page's thread {stall:.0f} ms (stalls over 100 ms: "
              f"{', '.join(gaps) or 'none'}); {len(health)} health requests, the slowest {slowest} ms as the page "
              f"saw it; service states shown: {' -> '.join(states)}", file=sys.stderr)
        self.assertEqual(states, ["ready"], f"health requests (kind, ms, outcome): {health}")
        self.assertEqual(stored_answers(sb), [[len(text), len(text)]])
        clear_keys(sb)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    def test_a_large_turn_is_cached_when_the_page_goes_not_while_shown(self):
        """Writing a large turn to the recent-turns cache held the page on every turn:
        it is written when the page is hidden, and a reload finds it there."""
        text = prose(300_000, 0)
        sb = self.open_debate({"models": {FAST: {"texts": [text], "latency_ms": 100},
                                          SLOW: {"texts": ["A short answer {n}."], "latency_ms": 100}}})
        one_turn(sb, 0, "an answer of 300,000 characters", self.assertTrue)
        self.assertEqual(sb.script(CACHED_ANSWERS), [], "written while the page is shown")
        sb.reload()
        self.assertEqual(sb.script(CACHED_ANSWERS), [len(text)])
        clear_keys(sb)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    def answers_in_one_session(self, cases):
        """One session takes the answers of `cases` in turn; prints each turn's longest stalls."""
        texts = [make(n) for n, (_, make) in enumerate(cases)]
        sb = self.open_debate({"models": {FAST: {"texts": texts, "latency_ms": 100},
                                          SLOW: {"texts": ["A short answer {n}."], "latency_ms": 100}}})
        for n, (label, _) in enumerate(cases):
            if n > 0:
                sb.script(WATCH_LIST)
            stall, gaps, shown = one_turn(sb, n, label, self.assertTrue)
            if n > 0:
                self.assertEqual(len(sb.script("return window.__fallbacks")), 1,
                                 f"{label}: the boxes' height changed, every drawn turn restyled")
            borders = sb.script(BORDERS)
            self.assertEqual(borders, [["2px", True]] * (len(borders) - 1) + [["2px", False]],
                             f"{label}: the drawn entries' borders")
            self.assertEqual([answers[0] for answers in stored_answers(sb)], [len(t) for t in texts[:n + 1]],
                             f"{label}: the stored answers")
            sb.script(WATCH)
            for _ in range(3):
                if shown != "more":
                    break
                sb.script(SHOW_MORE, n)
                shown = wait_for(lambda: page_value(sb, SHOWN, end(n), n), 60, 0.5)
                self.assertTrue(shown, f"{label}: more of the answer was not shown")
            wait_for(lambda: False, 1)
            more, more_gaps = sb.script(STALL)
            whole = "whole" if shown is True else "collapsed after three Show more"
            print(f"{label} ({len(texts[n]):,} characters, shown {whole}): longest stall of the page's thread "
                  f"{stall:.0f} ms until shown and stored (stalls over 100 ms, from the click: "
                  f"{', '.join(gaps) or 'none'}); {more:.0f} ms over three Show more "
                  f"({', '.join(more_gaps) or 'none'})", file=sys.stderr)
            # The page still answers: a click toggles the intervention box.
            before = sb.script(INTERVENTION_SHOWN)
            sb.script("document.querySelector('[data-testid=cross-intervention-toggle]').click()")
            self.assertTrue(wait_for(lambda: sb.script(INTERVENTION_SHOWN) != before, 10, 0.1),
                            f"{label}: the page no longer answers")

        clear_keys(sb)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    def test_heavy_answers_in_one_session(self):
        self.answers_in_one_session(CASES)

    def test_long_blocks_in_one_session(self):
        self.answers_in_one_session(LONG_BLOCKS)


if __name__ == "__main__":
    EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
    unittest.main()
