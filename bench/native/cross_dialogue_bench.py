#!/usr/bin/env python3
"""Figures of a cross dialogue in the real window, under a virtual display.
Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/cross_dialogue_bench.py \\
      [--program build/quillastro-test] [--bare build/bench/bare_window] [--turns 50] [--slow-ms 1500]
      [--compare-compositing] [--strategy cross_dialogue_adaptive|cross_dialogue]

The program runs with the project's service, which talks to the fake provider:
the fast model answers after 200 ms, the slow one after --slow-ms. For the first
turns it prints the wall time from the click to the slower answer on screen
against the slower model's latency (the rest is what the service, the stream
and the page add). The page itself times each turn: from the click event on the
launch or continue button to the first frame after the answer entered the page;
the driver only reads the result, so its round trips and polling are not
counted (the driver's own figure is printed beside it). The page also counts
the bytes of the requests it sends the service for each continue. Then the
remaining turns run with no provider latency until the session holds --turns
turns, and it prints the proportional set size (PSS, and its anonymous part) of
the program and every process under it but the service (web engine; the bare
window runs no service, so the service's process is listed apart) at turn 10
and at the last turn, with the growth per turn between them, beside the same
figures of the bare web-view window on a growth page: the same cards of the
same text appended one by one and scrolled into view as the program does, and
a static page of all the turns; both hold every turn's text and draw the cards
the program's list draws, so the same turns are drawn on both sides; and the
idle figure beside the bare window showing the built interface from plain files. --compare-compositing runs the program a second time with
compositing off (the test build's QUILLASTRO_COMPOSITING=0). --strategy picks
the screen (the adaptive one by default; the plain one also sends each saved
snapshot to the service).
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
from startup_bench import serve_interface  # noqa: E402

TIMED_TURNS = 5

# Timed in the page: the click on launch or continue, and the first frame after
# each answer text entered the document. textContent needs no layout, so the
# watcher does not slow the page it measures.
RECORDER = r"""
if (!window.__benchShown) {
  window.__benchShown = {};
  window.__benchClicks = [];
  // Bytes of the requests sent to the service, counted from each click on.
  window.__benchSent = [];
  // Per turn request: when the page sent it, when the service's answer began,
  // and when the slower answer's event reached the page (read from a copy of the stream).
  window.__benchTrace = [];
  const send = window.fetch;
  window.fetch = function (input, init) {
    const body = init && init.body;
    const size = typeof body === 'string' ? new TextEncoder().encode(body).length : body ? body.byteLength || body.size || 0 : 0;
    if (window.__benchSent.length) window.__benchSent[window.__benchSent.length - 1] += size;
    const reply = send.apply(this, arguments);
    if (!String(typeof input === 'string' ? input : input.url).includes('/orchestrator/run/stream')) return reply;
    const entry = { sent: performance.now() };
    window.__benchTrace.push(entry);
    return reply.then((response) => {
      entry.headers = performance.now();
      const reader = response.clone().body.getReader();
      const decoder = new TextDecoder();
      const read = () => reader.read().then(({ done, value }) => {
        if (done) return;
        if (!entry.slow && /Slow answer \d+\./.test(decoder.decode(value, { stream: true }))) entry.slow = performance.now();
        return read();
      });
      read().catch(() => undefined);
      return response;
    });
  };
  const pattern = /(?:Fast|Slow) answer \d+\./g;
  document.addEventListener('click', (e) => {
    if (e.target.closest('[data-testid=cross-launch], [data-testid=cross-continue]')) {
      window.__benchClicks.push(performance.now());
      window.__benchSent.push(0);
    }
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
        if css == "[data-testid=cross-continue]":
            # Clicked in the page: the driver's click aims at where the button was while the list scrolls.
            self._sb.script("document.querySelector(arguments[0]).click()", css)
            return
        self._sb.click(css)

    def press(self, css, timeout=30):
        # The debate steps press launch and continue from the page once enabled.
        if css in ("[data-testid=cross-launch]", "[data-testid=cross-continue]"):
            self._sb.script(RECORDER)
        return self._sb.press(css, timeout)

    def script(self, source, *args, **kwargs):
        return self._sb.script(RECORDED_TEXT if source == HAS_TEXT else source, *args, **kwargs)


def page_timings(sb, turns):
    """Per turn, the ms from its click to the first frame showing the slower answer, and where they went:
    (click -> request sent, sent -> answer began, began -> slower answer's event, event -> frame)."""
    clicks = sb.script("return window.__benchClicks")
    shown = sb.script("return window.__benchShown")
    trace = sb.script("return window.__benchTrace")
    check(len(clicks) >= turns, f"the page saw {len(clicks)} clicks for {turns} turns")
    totals, parts = [], []
    for n in range(turns):
        end = shown[f"Slow answer {n + 1}."]
        totals.append(end - clicks[n])
        t = trace[n] if n < len(trace) else {}
        if all(k in t for k in ("sent", "headers", "slow")):
            parts.append((t["sent"] - clicks[n], t["headers"] - t["sent"], t["slow"] - t["headers"], end - t["slow"]))
        else:
            parts.append(None)
    return totals, parts


def pss_kib(pid):
    """(PSS, its anonymous part) of a process in KiB; zeros once it is gone."""
    fields = {}
    for line in (read_text(f"/proc/{pid}/smaps_rollup") or "").splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].endswith(":"):
            fields[parts[0][:-1]] = int(parts[1])
    return fields.get("Pss", 0), fields.get("Pss_Anon", 0)


def is_service(name):
    """The local service's process: the bare window runs none, so it is counted apart."""
    return name.startswith("python")


def memory(root):
    """PSS and anonymous PSS in MiB of a process and all under it but the service, summed, and per
    process name (the service's listed too, outside the sum)."""
    pids = [root, *descendants(root)]
    each = [(name_of(p), *pss_kib(p)) for p in pids]
    counted = [e for e in each if not is_service(e[0])]
    total = (sum(e[1] for e in counted) / 1024, sum(e[2] for e in counted) / 1024)
    return total, sorted(((n, a / 1024, b / 1024) for n, a, b in each), key=lambda e: -e[1])


def show_memory(label, figures):
    (pss, anon), each = figures
    counted = [e for e in each if not is_service(e[0])]
    print(f"  {label}: PSS {pss:7.1f} MiB (anonymous {anon:7.1f} MiB) over {len(counted)} processes")
    for name, a, b in each:
        outside = "  (the service: not in the sum)" if is_service(name) else ""
        print(f"      {name:<20} PSS {a:7.1f} MiB  anonymous {b:7.1f} MiB{outside}")


# The growth page of the bare window: the cards the program shows (two answers of
# the same text per turn), appended one by one and scrolled into view as the
# program scrolls a new turn into view; or all at once for the static page. Like
# the program, it holds the text of every turn and draws only the last `drawn`
# cards, the number the program's list draws: the same turns drawn on both sides.
GROWTH_PAGE = """<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; font-family: sans-serif; background: #f5f5f3; }
main { height: 100vh; overflow: auto; } .list { max-width: 72rem; margin: 0 auto; padding: 0 12px; }
.card { background: #f5f6f4; border-radius: 8px; padding: 16px; margin-bottom: 16px; }
.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
.box { background: #fff; border: 1px solid #dcdade; border-radius: 6px; padding: 12px; font-size: 13px; line-height: 1.6; }
</style></head><body><main><div class="list" id="list"></div></main><script>
window.turnTexts = [];
window.addCards = (texts, from, to, scroll, drawn) => {
  const list = document.getElementById('list');
  for (let n = from; n < to; n++) {
    window.turnTexts.push(texts.map((t) => t.replace('{n}', n)));
    const card = document.createElement('div');
    card.className = 'card';
    card.innerHTML = '<p>Turn ' + n + '</p><div class="grid">' +
      window.turnTexts[n].map((t) => '<div class="box"><p>' + t + '</p></div>').join('') + '</div>';
    list.appendChild(card);
    while (list.children.length > drawn) list.firstElementChild.remove();
    if (scroll) card.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }
};
</script></body></html>"""


def bare_window_figures(bare, texts, turns, folder, drawn):
    """PSS of the bare window: at turn 10 and `turns` of the growth page, and the static page of `turns`
    turns, each drawing the last `drawn` cards (at turn 10: `drawn[10]`, at the end: `drawn["last"]`)."""
    page = os.path.join(folder, "growth.html")
    with open(page, "w") as f:
        f.write(GROWTH_PAGE)
    out = {}
    for kind in ("growth", "static", "interface"):
        sb = Sandbox(bare)
        try:
            sb.start_with_webdriver()
            if kind == "interface":
                # The idle floor: the built interface from plain files, its first screen settled.
                sb.wd("POST", f"/session/{sb.session}/url", {"url": serve_interface()})
                wait_for(lambda: False, 8)
                out["interface"] = memory(program_pids(sb.exe)[0])
                continue
            sb.wd("POST", f"/session/{sb.session}/url", {"url": "file://" + page})
            (root,) = program_pids(sb.exe)
            if kind == "static":
                sb.script("window.addCards(arguments[0], 0, arguments[1], false, arguments[2])", texts, turns,
                          drawn["last"])
                wait_for(lambda: False, 3)
                out["static"] = memory(root)
                continue
            for n in range(turns):
                keep = drawn[10] if n < 10 else drawn["last"]
                sb.script("window.addCards(arguments[0], arguments[1], arguments[1] + 1, true, arguments[2])",
                          texts, n, keep)
                wait_for(lambda: False, 0.3)  # the program scrolls a new turn 300 ms after it shows
                if n + 1 == 10:
                    out["at10"] = memory(root)
            wait_for(lambda: False, 3)
            out["growth"] = memory(root)
        finally:
            sb.close()
    return out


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


LONG_TEXTS = [f"{m} answer {{n}}. " + "Words of a long answer. " * 60 for m in (FAST, SLOW)]
# The turns the program's list draws (the others hold their place with empty boxes).
DRAWN = "return document.querySelectorAll('[data-list-entry]:not([data-placeholder])').length"


# The strategy picker of the header: opened, then the entry showing the strategy's icon.
PICK_STRATEGY = """
const picker = [...document.querySelectorAll('header [role=combobox]')].find((b) => b.querySelector('img'));
if (!picker) return false;
picker.click();
return true;
"""
CHOOSE_STRATEGY = """
const icon = document.querySelector(`[role=option] img[src$="/${arguments[0]}.svg"]`);
if (!icon) return false;
icon.closest('[role=option]').click();
return true;
"""


def pick_strategy(sb, strategy):
    check(wait_for(lambda: sb.script(PICK_STRATEGY), 30, 0.2), "the strategy picker did not show")
    check(wait_for(lambda: sb.script(CHOOSE_STRATEGY, strategy), 10, 0.1), f"{strategy} is not offered")
    check(
        wait_for(lambda: sb.script("return document.querySelector('main').dataset.strategy") == strategy, 10, 0.1),
        f"the screen of {strategy} did not show",
    )
    # The picker's list closed and the new screen's configuration in place before the debate steps click.
    settled = (
        "const b = document.querySelector('[data-testid=cross-sync-models]');"
        " return !document.querySelector('[role=listbox]') && !!b && b.getClientRects().length > 0"
    )
    check(wait_for(lambda: sb.script(settled), 10, 0.1), f"the configuration of {strategy} did not settle")
    wait_for(lambda: False, 1)


def run_program(args, compositing):
    """The debate in the program's window; its figures."""
    cleanups = []
    folder = tempfile.mkdtemp(prefix="qab-cross.")
    script = {
        "models": {
            FAST: {"texts": ["Fast answer {n}."], "latency_ms": 200, "tokens_out": 400},
            SLOW: {"texts": ["Slow answer {n}."], "latency_ms": args.slow_ms, "tokens_out": 400},
        }
    }
    base = start_fake_provider(folder, script, cleanups.append)
    env = {} if compositing else {"QUILLASTRO_COMPOSITING": "0"}
    sb = Sandbox(
        args.program,
        QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
        QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1",
        **env,
    )
    out = {}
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

        if args.strategy != "cross_dialogue_adaptive":
            pick_strategy(sb, args.strategy)
        (program,) = program_pids(sb.exe)
        out["idle"] = memory(program)
        out["driver"] = run_through_a_debate(check, RecordingSandbox(sb), continues=TIMED_TURNS - 1)
        out["timings"], out["parts"] = page_timings(sb, len(out["driver"]))

        set_script(base, {"models": {m: {"texts": [t], "latency_ms": 0, "tokens_out": 400}
                                     for m, t in zip((FAST, SLOW), LONG_TEXTS)}})
        for n in range(TIMED_TURNS, args.turns):
            enabled = lambda: sb.script(
                "const b = document.querySelector('[data-testid=cross-continue]'); return b && !b.disabled"
            )
            check(wait_for(enabled, 60, 0.02), f"continue stays disabled before turn {n}")
            # Clicked in the page: the driver's click aims at where the button was while the list scrolls.
            sb.script("document.querySelector('[data-testid=cross-continue]').click()")
            check(
                wait_for(
                    lambda: sb.script("return document.querySelectorAll('[data-list-entry]').length") > n, 60, 0.05
                ),
                f"turn {n} did not show",
            )
            if n + 1 == 10:
                wait_for(lambda: False, 1)
                out["at10"] = memory(program)
                out["drawn10"] = sb.script(DRAWN)
        wait_for(lambda: False, 3)  # the last save and the page settle
        out["entries"] = sb.script("return document.querySelectorAll('[data-list-entry]').length")
        out["drawn"] = sb.script(DRAWN)
        out["last"] = memory(program)
        out["sent"] = sb.script("return window.__benchSent")
        sb.close_main_window()
    finally:
        sb.close()
        for stop in cleanups:
            stop()
    return out


def report(label, figures, args):
    timings, driver = figures["timings"], figures["driver"]
    print(f"{label}")
    print(
        f"  turn wall time, slower model answering after {args.slow_ms} ms ({len(timings)} turns, "
        "turn 0 the launch; timed in the page, the driver's figure beside it):"
    )
    for i, (ms, seen) in enumerate(zip(timings, driver)):
        print(f"    turn {i}: {ms:8.0f} ms  (+{ms - args.slow_ms:6.0f} ms over the slower model)  driver {seen:6.0f} ms")
        part = figures["parts"][i]
        if part:
            print("      click -> request sent {:5.0f} ms, -> the service's answer began {:5.0f} ms, -> slower answer's"
                  " event {:5.0f} ms, -> frame showing it {:5.0f} ms".format(*part))
    continues = timings[1:]
    for what, values in (("all turns", timings), ("continues", continues)):
        ratios = sorted(v / args.slow_ms for v in values)
        print(f"    {what}: ratio to the slower model min/median/max "
              f"{ratios[0]:.2f}/{statistics.median(ratios):.2f}/{ratios[-1]:.2f}")
    sent = figures["sent"]
    if len(sent) > 10:
        print(f"  bytes sent to the service per continue: turn 2 {sent[1]:,}, turn 10 {sent[9]:,}, "
              f"turn {len(sent)} {sent[-1]:,}")
    show_memory("idle, configuration screen", figures["idle"])
    if "at10" in figures:
        show_memory("10 turns open", figures["at10"])
    show_memory(f"{figures['entries']} turns open", figures["last"])
    if "at10" in figures:
        slope = (figures["last"][0][0] - figures["at10"][0][0]) / max(1, figures["entries"] - 10)
        anon = (figures["last"][0][1] - figures["at10"][0][1]) / max(1, figures["entries"] - 10)
        print(f"  growth per turn between turn 10 and turn {figures['entries']}: PSS {slope * 1024:.0f} KiB, "
              f"anonymous {anon * 1024:.0f} KiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(PROJECT, "build", "quillastro-test"))
    parser.add_argument("--bare", default=os.path.join(PROJECT, "build", "bench", "bare_window"))
    parser.add_argument("--turns", type=int, default=50)
    parser.add_argument("--slow-ms", type=int, default=1500)
    parser.add_argument("--compare-compositing", action="store_true")
    parser.add_argument("--strategy", default="cross_dialogue_adaptive",
                        choices=("cross_dialogue_adaptive", "cross_dialogue"))
    args = parser.parse_args()

    print(f"load average at start: {os.getloadavg()[0]:.1f}; screen: {args.strategy}")
    runs = [("the program", run_program(args, compositing=True))]
    drawn = {10: runs[0][1].get("drawn10") or runs[0][1]["drawn"], "last": runs[0][1]["drawn"]}
    bare = bare_window_figures(args.bare, LONG_TEXTS, args.turns, tempfile.mkdtemp(prefix="qab-bare."), drawn)
    if args.compare_compositing:
        runs.append(("the program with compositing off", run_program(args, compositing=False)))
    for label, figures in runs:
        report(label, figures, args)
    print(f"the bare web-view window, the same cards of the same text, every turn's text held and the cards "
          f"the program's list draws drawn ({drawn[10]} at turn 10, {drawn['last']} at the end):")
    show_memory("growth page, 10 cards", bare["at10"])
    show_memory(f"growth page, {args.turns} cards", bare["growth"])
    show_memory(f"static page of {args.turns} cards", bare["static"])
    slope = (bare["growth"][0][0] - bare["at10"][0][0]) / max(1, args.turns - 10)
    print(f"  growth per card between card 10 and card {args.turns}: PSS {slope * 1024:.0f} KiB")
    show_memory("the built interface from plain files, idle", bare["interface"])
    for label, figures in runs:
        print(f"{label}: {figures['drawn']} of {figures['entries']} turns drawn; the service's process counted apart")
        print(f"{label}: PSS with {figures['entries']} turns / bare window static page "
              f"{figures['last'][0][0] / bare['static'][0][0]:.2f}, / growth page "
              f"{figures['last'][0][0] / bare['growth'][0][0]:.2f} (anonymous "
              f"{figures['last'][0][1] / bare['growth'][0][1]:.2f}); load average now {os.getloadavg()[0]:.1f}")
        # The floor runs no service: the program's figures leave its own out.
        (idle, _), _each = figures["idle"]
        print(f"{label}: PSS idle / the interface from files {idle / bare['interface'][0][0]:.2f}")


if __name__ == "__main__":
    main()
