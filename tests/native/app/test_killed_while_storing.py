"""The program killed (SIGKILL) while it stores: during a turn whose answer
streams several megabytes, and during the import of a file of ten megabytes,
at several moments. After each restart the history lists the sessions the
page's storage holds, no more: its count is theirs, and every row opens."""
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
# The modules below read the program from the environment when they are imported.
os.environ["QUILLASTRO_EXE"] = EXE

from harness import Sandbox, program_pids, wait_for  # noqa: E402
from test_cross_dialogue import FAST, KEYS, SLOW, SUBJECT, run_through_a_debate, service_state, \
    start_fake_provider  # noqa: E402
from test_heavy_answers import prose  # noqa: E402
from test_heavy_import import snapshot_file  # noqa: E402
from test_window_dialogs import alert_text  # noqa: E402
BIG_ANSWER = prose(3_000_000, 1)
SCRIPT = {"models": {FAST: {"texts": ["Fast answer {n}."], "latency_ms": 200},
                     SLOW: {"texts": ["Slow answer {n}. " + BIG_ANSWER], "latency_ms": 300}}}
IMPORT_INPUT = "[data-testid=history-import-input]"
ROW_BUTTON = "[data-testid=history-row] button"

# The ids of the sessions whose turns the page's database holds.
STORED = """
const done = arguments[arguments.length - 1];
const wait = (r) => new Promise((ok, ko) => { r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
(async () => {
  const db = await wait(indexedDB.open('quillastro-sessions'));
  const ids = [];
  if (db.objectStoreNames.contains('sessionPayloads'))
    for (const record of await wait(db.transaction('sessionPayloads').objectStore('sessionPayloads').getAll()))
      if (record && Array.isArray(record.turns) && record.turns.length > 0) ids.push(record.id);
  db.close();
  return ids.sort();
})().then(done, (e) => done(String(e)));
"""
ENTRIES = "return Object.keys(localStorage).filter((k) => k.startsWith('quillastro-session-entry:')).length"
# Every row of the history, shown in full, and the count its header gives.
ROWS = """
let more;
while ((more = document.querySelector('[data-testid=history-show-more]'))) more.click();
return [[...document.querySelectorAll('[data-testid=history-row]')].map((r) => r.dataset.sessionId).sort(),
        (document.querySelector('[data-testid=history-session-count]') || {}).textContent || ''];
"""


class KilledWhileStoring(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-killed.")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.base = base = start_fake_provider(self.tmp, SCRIPT, self.addCleanup)
        self.sb = Sandbox(EXE, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                          QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
        self.addCleanup(self.sb.close)
        self.sb.link_project_service()
        self.file = os.path.join(self.tmp, "ten-megabytes.json")
        snapshot_file(self.file, 5, 1_000_000, "Imported while killed")

    def start(self):
        sb = self.sb
        sb.start_with_webdriver()
        self.assertTrue(wait_for(lambda: service_state(sb) == "ready", 90, 0.2), f"service: {service_state(sb)}")
        sb.press("[data-testid=left-sidebar-rail] button[aria-expanded=false]", 2)

    def kill(self):
        for pid in program_pids(self.sb.exe):
            os.kill(pid, signal.SIGKILL)
        self.sb.end_webdriver()
        wait_for(lambda: not program_pids(self.sb.exe), 10, 0.1)

    def wait(self, delay, entries):
        """Waits `delay` seconds, or, for "entry", until one more session entry is written."""
        if delay == "entry":
            wait_for(lambda: self.sb.script(ENTRIES) > entries, 60, 0.01)
        else:
            time.sleep(delay)

    def choose_file(self):
        """Chooses the file in the history's import input; the page may be busy showing a session first."""
        sb = self.sb

        def chosen():
            try:
                sb.wd("POST", f"/session/{sb.session}/element/{sb.element(IMPORT_INPUT)}/value", {"text": self.file})
                return True
            except RuntimeError:
                return False
        self.assertTrue(wait_for(chosen, 30, 0.5), "the file could not be chosen")

    def new_session_typed(self):
        """A new session of the models chosen before, its subject typed."""
        sb = self.sb
        self.assertTrue(sb.press("[data-testid=cross-new-session]", 60), "no new session")
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector('[data-testid=cross-launch]')"),
                                 30, 0.1), "no new session")
        # "New session" saves the session left first when it must, then empties the form: typed after that.
        value = "const e = document.querySelector('[data-testid=cross-subject]'); return e && e.value"
        typed = lambda: sb.script(value) == SUBJECT

        def type_subject():
            # The new session stays: a session opened just before does not come back over it.
            if sb.script(value) == "":
                sb.type_into("[data-testid=cross-subject]", SUBJECT)
            wait_for(lambda: False, 0.5)
            return typed()
        self.assertTrue(wait_for(type_subject, 30, 0.1),
                        "the subject could not be typed: " + repr(sb.script(value)) + " " +
                        sb.script("return document.body.innerText.slice(0, 400)").replace("\n", "|"))

    def check_history(self, when):
        """After a restart: the rows are the stored sessions, counted as such, and each opens."""
        sb = self.sb
        self.start()
        stored = sb.script(STORED, asynchronous=True)
        # The list is checked against storage at start-up: it may take a moment.
        wait_for(lambda: sb.script(ROWS)[0] == stored, 10, 0.2)
        rows, count = sb.script(ROWS)
        self.assertEqual(rows, stored, f"{when}: the history lists other sessions than storage holds")
        self.assertTrue(count.startswith(f"{len(stored)} "), f"{when}: the history counts {count!r}")
        for session_id in rows:
            sb.script(ROWS)
            self.assertTrue(sb.press(f"[data-testid=history-row][data-session-id='{session_id}'] button"), session_id)
            # Opened: its row selected and its turns shown.
            opened = wait_for(lambda: alert_text(sb) or sb.script(
                "return !!document.querySelector(arguments[0]) && document.querySelectorAll('[data-testid=turn-card]').length",
                f"[data-testid=history-row][data-session-id='{session_id}'][aria-current]"), 60, 0.2)
            self.assertIsNone(alert_text(sb), f"{when}: the row of {session_id} does not open")
            self.assertTrue(opened, f"{when}: the row of {session_id} showed no turn")
        return stored

    def test_killed_during_a_streamed_turn_and_an_import(self):
        sb = self.sb
        self.start()
        for provider, key in KEYS.items():
            self.assertEqual(sb.invoke("api_key_save", {"provider": provider, "key": key}), {"ok": None})
        self.addCleanup(lambda: [sb.invoke("api_key_clear", {"provider": p}) for p in KEYS] if sb.session else None)
        sb.reload()
        self.assertTrue(wait_for(lambda: service_state(sb) == "ready", 30, 0.2))
        # A session stored before anything goes wrong.
        run_through_a_debate(self.assertTrue, sb, continues=0)
        self.kill()
        before = self.check_history("after the first debate")
        self.assertEqual(len(before), 1)

        # At fixed moments, and as soon as the session's entry is written (its payload on its way).
        for delay in (0.9, 1.6, "entry"):
            self.new_session_typed()
            entries = sb.script(ENTRIES)
            self.assertTrue(sb.press("[data-testid=cross-launch]"), "launch stays disabled")
            self.wait(delay, entries)
            self.kill()
            self.check_history(f"killed {delay} after a launch")

        for delay in (0.4, 0.8, "entry"):
            entries = sb.script(ENTRIES)
            self.choose_file()
            self.wait(delay, entries)
            self.kill()
            self.check_history(f"killed {delay} into an import")

        # The program still saves and lists a session as before.
        known = sb.script(STORED, asynchronous=True)
        self.new_session_typed()
        self.assertTrue(sb.press("[data-testid=cross-launch]"), "launch stays disabled")
        self.assertTrue(wait_for(lambda: len(sb.script(STORED, asynchronous=True)) > len(known), 120, 0.5))
        self.kill()
        self.check_history("after a last debate")
        for provider in KEYS:
            sb.invoke("api_key_clear", {"provider": provider})


if __name__ == "__main__":
    unittest.main()
