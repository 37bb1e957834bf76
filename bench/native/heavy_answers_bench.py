#!/usr/bin/env python3
"""The longest stall of the page's thread while answers as large as the service
accepts arrive, are shown and are stored, in the real window, under a virtual
display. Each program given runs the same turns; with two, they take turns run
after run, so that a build is measured beside the one it replaces on the same
machine at the same moment. Prints figures; it asserts nothing.

  scripts/test-env.sh python3 bench/native/heavy_answers_bench.py \\
      [--program build/quillastro-test] [--program other/quillastro-test] [--runs 3] [--settle 2]
      [--strategy cross_dialogue_adaptive|cross_dialogue]

A run is one session taking, turn after turn, a short answer (the reference),
then answers of 1 MB, 5 MB and 15 MiB from one model (the other answers a line),
a second session whose one turn brings two answers of 15 MiB, and a third taking
answers of one block each (a long list, a long paragraph, deep emphasis, a long
table) after a short one. A turn is
timed in the page from the click on launch or continue until it is shown and
stored (the next turn may start), and --settle seconds more for what follows
(with the plain screen, the copy sent to the service): the longest gap between
its timer callbacks, which do not run while the thread is held; and the CPU time
the page's thread used over the same span, which depends far less on what else
the machine runs. Figures are min/median/max over the runs, with the load average.
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "native", "app"))
from harness import PROJECT, descendants, program_pids, read_text, wait_for  # noqa: E402
from test_cross_dialogue import FAST, SLOW  # noqa: E402
from test_heavy_answers import LONG_BLOCKS, MIB, STALL, clear_keys, one_turn, open_debate, prose  # noqa: E402
from cross_dialogue_bench import check, pick_strategy  # noqa: E402

SESSION = [
    ("a short answer", lambda n: f"A short answer. End of answer {n}."),
    ("a 1 MB answer", lambda n: prose(1_000_000, n)),
    ("a 5 MB answer", lambda n: prose(5_000_000, n)),
    ("a 15 MiB answer", lambda n: prose(15 * MIB, n)),
]
TWO = "two answers of 15 MiB in one turn"
TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")


def page_thread(sb):
    """The web process's main thread, which runs the page: its stat file."""
    (program,) = program_pids(sb.exe)
    for pid in descendants(program):
        if (read_text(f"/proc/{pid}/comm") or "").startswith("WebKitWebProces"):
            return f"/proc/{pid}/task/{pid}/stat"
    raise RuntimeError("no web process")


def cpu_ms(stat):
    fields = (read_text(stat) or ")").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * TICK_MS


def run_session(exe, strategy, settle, script, cases):
    """The turns of `cases` in one session of the program; the longest stall of each, in ms."""
    cleanups = []
    prepare = None if strategy == "cross_dialogue_adaptive" else lambda sb: pick_strategy(sb, strategy)
    try:
        sb = open_debate(exe, script, lambda fn, *args: cleanups.append((fn, args)), check, prepare)
        thread = page_thread(sb)
        stalls, used = [], []
        for n, label in enumerate(cases):
            before = cpu_ms(thread)
            one_turn(sb, n, label, check)
            wait_for(lambda: False, settle)
            stalls.append(sb.script(STALL)[0])
            used.append(cpu_ms(thread) - before)
        clear_keys(sb)
        return stalls, used
    finally:
        for fn, args in reversed(cleanups):
            try:
                fn(*args)
            except Exception as error:  # a failed clean-up leaves the figures as they are
                print(f"  clean-up failed: {error}", file=sys.stderr)


def one_model_session(exe, strategy, settle, cases):
    """A session where one model answers the texts of `cases` in turn and the other a line;
    the longest stall and the page thread's CPU time of each turn, in ms."""
    texts = [make(n) for n, (_, make) in enumerate(cases)]
    return run_session(exe, strategy, settle,
                       {"models": {FAST: {"texts": texts, "latency_ms": 100},
                                   SLOW: {"texts": ["A short answer {n}."], "latency_ms": 100}}},
                       [label for label, _ in cases])


def run_program(exe, strategy, settle):
    """Each turn's longest stall and the page thread's CPU time, in ms."""
    text = prose(15 * MIB, 0)
    parts = [one_model_session(exe, strategy, settle, SESSION),
             run_session(exe, strategy, settle,
                         {"models": {FAST: {"texts": [text], "latency_ms": 100},
                                     SLOW: {"texts": [text], "latency_ms": 100}}}, [TWO])]
    stalls, used = one_model_session(exe, strategy, settle, LONG_BLOCKS)
    parts.append((stalls[1:], used[1:]))
    return [s for part in parts for s in part[0]], [u for part in parts for u in part[1]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append",
                        help="a test build of the program (given twice: two builds, interleaved)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=2)
    parser.add_argument("--strategy", default="cross_dialogue_adaptive",
                        choices=("cross_dialogue_adaptive", "cross_dialogue"))
    args = parser.parse_args()
    programs = args.program or [os.path.join(PROJECT, "build", "quillastro-test")]
    labels = [label for label, _ in SESSION] + [TWO] + [label for label, _ in LONG_BLOCKS[1:]]
    figures = {exe: [] for exe in programs}
    cpu = {exe: [] for exe in programs}
    loads = [os.getloadavg()[0]]
    for run in range(args.runs):
        for exe in programs if run % 2 == 0 else reversed(programs):
            stalls, used = run_program(exe, args.strategy, args.settle)
            figures[exe].append(stalls)
            cpu[exe].append(used)
            loads.append(os.getloadavg()[0])
            print(f"run {run + 1}, {exe}: " + ", ".join(f"{s:.0f}" for s in stalls) + " ms; page thread CPU "
                  + ", ".join(f"{u:.0f}" for u in used) + f" ms; load {loads[-1]:.1f}", file=sys.stderr)
    print(f"screen: {args.strategy}; {args.runs} runs; load average min/median/max "
          f"{min(loads):.1f}/{statistics.median(loads):.1f}/{max(loads):.1f}")
    for title, table in (("longest stall of the page's thread per turn", figures),
                         ("CPU time of the page's thread per turn", cpu)):
        print(f"{title}, from the click until shown and stored, in ms (min/median/max):")
        for exe in programs:
            print(f"  {exe}")
            for i, label in enumerate(labels):
                values = sorted(run[i] for run in table[exe])
                print(f"    {label:<36} {values[0]:6.0f} {statistics.median(values):6.0f} {values[-1]:6.0f}")


if __name__ == "__main__":
    main()
