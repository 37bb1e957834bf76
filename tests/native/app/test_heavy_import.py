"""Session files as large as the history accepts, imported in the real window:
a file with an answer at the longest text a file may hold, the largest file the
import takes (answers at that bound up to the size bound), and a file past the
size bound, which is refused with a text that says why. For each, the longest
stall of the page's thread from the choice of the file until the session is
shown (or the refusal) is printed as a figure, not asserted: it depends on the
machine. The page must still answer afterwards."""
import json
import os
import shutil
import sys
import tempfile
import unittest

from harness import X11, Sandbox, wait_for
from test_cross_dialogue import service_state
from test_heavy_answers import WATCH, page_value, prose
from test_window_dialogs import alert_text

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
MODELS = ["gpt-5-mini", "mistral-small-latest"]
TEXT_BOUND = 1_000_000  # the longest answer a file may hold
SIZE_BOUND = 32 * 1024 * 1024  # the largest file the import reads, the largest request the service takes


def answer(size, mark):
    text = prose(size - 40, mark)
    return text[:size]


def snapshot_file(path, turns, answer_size, title):
    """Writes a snapshot export of a cross dialogue whose two models answer `answer_size` characters each turn."""
    def turn(i):
        outputs = [{"model_id": m, "response_text": answer(answer_size, f"{i}-{k}"), "tokens_in": 10,
                    "tokens_out": 20, "latency_ms": 100, "cost_eur": 0.001} for k, m in enumerate(MODELS)]
        return {"turn_index": i, "created_at": f"2026-01-01T10:{i:02d}:00.000Z", "user_message": f"{title}, question {i}",
                "cycles": [{"index": 0, "steps": [{"step_type": "generate", "executor": "llm", "model_ids": MODELS,
                                                   "prompt_frame_id": None, "output_payload": {"outputs": outputs}}]}]}
    data = {"format": "quillastro-session-snapshot", "format_version": 2, "exportedAt": "2026-01-01T00:00:00.000Z",
            "snapshot": {"id": "heavy", "title": title, "createdAt": "2026-01-01T09:00:00.000Z",
                         "updatedAt": "2026-01-01T09:00:00.000Z", "strategyId": "cross_dialogue",
                         "turnCount": turns, "turns": [turn(i) for i in range(turns)],
                         "config": {"selectedModels": MODELS, "debateMode": "critical"}}}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f)
    return os.path.getsize(path)


def oversized_file(path):
    with open(path, "wb") as f:
        f.write(b"{" + b" " * (SIZE_BOUND + 1024) + b"}")
    return os.path.getsize(path)


# (label, writer, the title its questions name, or None when the file is refused)
CASES = [
    ("a file with one answer at the text bound",
     lambda p: snapshot_file(p, 1, TEXT_BOUND, "One long answer"), "One long answer"),
    ("the largest file the import takes",
     lambda p: snapshot_file(p, (SIZE_BOUND - 2_000_000) // (2 * TEXT_BOUND), TEXT_BOUND, "Largest file"),
     "Largest file"),
    ("a file past the size bound", oversized_file, None),
]

# A turn of the imported session is on screen (each asks a question that names it).
TITLE_SHOWN = """
return [...document.querySelectorAll('[data-testid=turn-card]')].some((c) => c.textContent.includes(arguments[0]));
"""
INPUT = "[data-testid=history-import-input]"


class HeavyImport(unittest.TestCase):
    def test_files_up_to_the_bounds(self):
        folder = tempfile.mkdtemp(prefix="qaw-import.")
        self.addCleanup(shutil.rmtree, folder, True)
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.link_project_service()
        sb.start_with_webdriver()
        self.assertTrue(wait_for(lambda: service_state(sb) == "ready", 90, 0.2), f"service state: {service_state(sb)}")

        x = X11()
        main = x.main_window(sb)
        for n, (label, write, title) in enumerate(CASES):
            path = os.path.join(folder, f"session-{n}.json")
            size = write(path)
            sb.script(WATCH)
            try:
                # The driver's answer waits behind a dialog the choice opens (the refusal).
                sb.wd("POST", f"/session/{sb.session}/element/{sb.element(INPUT)}/value", {"text": path},
                      timeout=30 if title else 5)
            except TimeoutError:
                self.assertIsNone(title, f"{label}: choosing the file timed out")
            if title is None:
                self.assertTrue(wait_for(lambda: alert_text(sb), 120, 0.2), f"{label}: no refusal shown")
                self.assertIn("trop volumineux", alert_text(sb))
                # The refusal is the program's own dialog: closed as a user would.
                dialogs = wait_for(lambda: x.dialogs_of(main), 15, 0.1)
                self.assertTrue(dialogs, "the refusal is not a dialog of the window")
                x.press_return(dialogs[0][0])
                self.assertTrue(wait_for(lambda: alert_text(sb) is None, 10, 0.2), "the refusal stays open")
                continue  # refused by its size before it is read: no stall to measure
            else:
                shown = wait_for(lambda: alert_text(sb) is None and page_value(sb, TITLE_SHOWN, title), 300, 0.5)
                self.assertTrue(shown, f"{label}: the session was not shown (alert: {alert_text(sb)!r})")
            wait_for(lambda: False, 1)  # what follows the import (saving, restoring) runs too
            stall, gaps = sb.script("clearTimeout(window.__stallTimer); return [window.__stall.max, window.__stall.gaps]")
            print(f"{label} ({size:,} bytes): longest stall of the page's thread {stall:.0f} ms "
                  f"(stalls over 100 ms, from the choice: {', '.join(gaps) or 'none'})", file=sys.stderr)
            # The page still answers.
            self.assertEqual(sb.script("return 1 + 1"), 2)


if __name__ == "__main__":
    unittest.main()
