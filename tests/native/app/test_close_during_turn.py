"""Closing the window while a turn runs: one model has answered (and is paid
for), the other is still writing. The close button brings the program's own
question; staying lets the turn complete and be saved, which a new start
finds. A session with nothing to lose closes at once, without a question.

Under WebDriver the engine answers a leave-page question by itself, so the
driver lets go of the window before each close: what is seen is what a user
sees."""
import json
import shutil
import sys
import tempfile
import time
import unittest
import urllib.request

from harness import X11, wait_for
from test_cross_dialogue import FAST, SLOW, SAVED_SESSIONS, has_text, run_through_a_debate, service_state, \
    start_with_keys

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else None
SLOW_TURN_MS = 12_000
ROW = "[data-testid=history-row] button"


def script_provider(base, script):
    request = urllib.request.Request(f"{base}/_fake/script", data=json.dumps(script).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        assert reply.status == 200


class CloseDuringTurn(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-close.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def close_asks(self, sb, x, main):
        """Lets go of the window and asks it to close, as its close button does: the question shown, or None."""
        sb.end_webdriver()
        x.request_close(main)
        dialogs = wait_for(lambda: x.dialogs_of(main), 5, 0.1)
        return dialogs[0][0] if dialogs else None

    def test_a_running_turn_is_asked_about_kept_and_saved(self):
        sb = start_with_keys(self, EXE, self.tmp)
        run_through_a_debate(self.assertTrue, sb, continues=0)
        # The second model now takes its time: the next turn has one answer paid for, the other on its way.
        script_provider(sb.provider_base, {"models": {FAST: {"text": "The fast one again.", "latency_ms": 200},
                                                      SLOW: {"text": "The slow one at last.", "latency_ms": SLOW_TURN_MS}}})
        self.assertTrue(sb.press("[data-testid=cross-continue]"), "continue stays disabled")
        self.assertTrue(wait_for(lambda: has_text(sb, "The fast one again."), 30, 0.05), "the first answer did not show")
        started = time.monotonic()

        x = X11()
        main = x.main_window(sb)
        question = self.close_asks(sb, x, main)
        self.assertIsNotNone(question, "closing with a turn running did not ask")
        self.assertIsNone(sb.exit_code(0.5), "the program ended before the answer")
        # Stay (the question's default): the program goes on, and so does the turn.
        x.press_return(question)
        self.assertTrue(wait_for(lambda: not x.dialogs_of(main), 5, 0.1), "the question stays open")
        self.assertIsNone(sb.exit_code(1), "staying ended the program")

        # Once the slow answer is in and stored, closing asks nothing.
        time.sleep(max(0.0, SLOW_TURN_MS / 1000 + 3 - (time.monotonic() - started)))
        self.assertIsNone(self.close_asks(sb, x, main), "closing asked although the turn was saved")
        self.assertEqual(sb.exit_code(10), 0, sb.stderr())

        # A new start finds the turn that completed while the question was open.
        sb.start_with_webdriver()
        self.assertTrue(wait_for(lambda: service_state(sb) == "ready", 90, 0.2))
        self.assertEqual(sb.script(SAVED_SESSIONS, asynchronous=True), 2)
        # The session reopened and left unchanged closes without a question.
        sb.press("[data-testid=left-sidebar-rail] button[aria-expanded=false]", 2)
        self.assertTrue(sb.press(ROW), "no history row")
        self.assertTrue(wait_for(lambda: has_text(sb, "The slow one at last."), 30, 0.1), "the session did not open")
        wait_for(lambda: False, 1)  # the restore on the service that follows the opening
        for provider in ("openai", "mistral"):
            sb.invoke("api_key_clear", {"provider": provider})
        self.assertIsNone(self.close_asks(sb, x, x.main_window(sb)), "an unchanged session asked before closing")
        self.assertEqual(sb.exit_code(10), 0, sb.stderr())


if __name__ == "__main__":
    unittest.main()
