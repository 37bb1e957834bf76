"""A full disk under the page's storage: the turn that storage refuses is shown,
the page says at once that the session is not saved and why, and once space is
back the next save stores every turn, which a new start of the program finds.
The page's storage lives on a small tmpfs of its own (a private mount
namespace), filled to the last byte after the first turns."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

if os.environ.get("QA_OWN_MOUNTS") != "1":
    # Mounts of our own, gone with this process: the tmpfs never outlives the test.
    os.environ["QA_OWN_MOUNTS"] = "1"
    os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable, *sys.argv])

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
# The modules below read the program from the environment when they are imported.
os.environ["QUILLASTRO_EXE"] = EXE

from harness import X11, Sandbox, wait_for  # noqa: E402
from test_cross_dialogue import FAST, KEYS, SAVED_SESSIONS, SLOW, has_text, reload_page, run_through_a_debate, \
    start_fake_provider  # noqa: E402
from test_heavy_import import snapshot_file  # noqa: E402
from test_window_dialogs import alert_text  # noqa: E402

NOT_SAVED = "[data-testid=session-not-saved]"
IMPORT_INPUT = "[data-testid=history-import-input]"
# Answers long enough that storing a turn needs new room on the disk.
LONG = " ".join(["A long answer that fills the page's storage."] * 4000)
SCRIPT = {"models": {FAST: {"texts": ["Fast answer {n}. " + LONG], "latency_ms": 100},
                     SLOW: {"texts": ["Slow answer {n}. " + LONG], "latency_ms": 300}}}


def fill(folder):
    """Writes a file until the file system refuses; returns its path."""
    path = os.path.join(folder, "filler")
    # Unbuffered: a buffered file would try its refused bytes again when closed, and raise there.
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                os.fsync(f.fileno())
        except OSError:
            pass
    return path


class FullStorage(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-full.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def start(self, sb):
        sb.start_with_webdriver()
        ready = lambda: sb.script(
            "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")
        self.assertTrue(wait_for(lambda: ready() == "ready", 90, 0.2), f"service state: {ready()}")
        self.main = X11().main_window(sb)

    @staticmethod
    def clear_keys(sb):
        # The keyring outlives the sandbox: leave it as the next window test expects it.
        for provider in KEYS:
            try:
                sb.invoke("api_key_clear", {"provider": provider})
            except (RuntimeError, OSError):
                pass

    def test_a_turn_refused_by_a_full_disk_is_kept_and_stored_once_space_returns(self):
        base = start_fake_provider(self.tmp, SCRIPT, self.addCleanup)
        sb = Sandbox(EXE, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                     QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
        self.addCleanup(sb.close)
        storage = sb.path("data", "com.quillastro.app", "webview")
        os.makedirs(storage)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", storage], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", storage])
        sb.link_project_service()
        self.start(sb)
        for provider, key in KEYS.items():
            self.assertEqual(sb.invoke("api_key_save", {"provider": provider, "key": key}), {"ok": None})
        self.addCleanup(self.clear_keys, sb)
        reload_page(sb)
        run_through_a_debate(self.assertTrue, sb)

        # The disk is full: the next turn is shown, and the page says it is not saved.
        filler = fill(storage)
        self.assertTrue(sb.press("[data-testid=cross-continue]"), "continue stays disabled")
        self.assertTrue(wait_for(lambda: has_text(sb, "Slow answer 3."), 60, 0.05), "turn 3 did not show")
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector(arguments[0])", NOT_SAVED), 30),
                        "no word that the session is not saved")
        # WebKit aborts the database's write without naming the full disk: the notice says storage refused it.
        notice = sb.script("return document.querySelector(arguments[0]).innerText", NOT_SAVED)
        self.assertIn("IndexedDB", notice)

        # Space is back: the next save stores every turn.
        os.remove(filler)
        self.assertTrue(sb.press("[data-testid=cross-save]"), "save stays disabled")
        self.assertTrue(wait_for(lambda: not sb.script("return !!document.querySelector(arguments[0])", NOT_SAVED),
                                 30), "the notice stayed after a save that storage took")
        self.assertTrue(wait_for(lambda: sb.script(SAVED_SESSIONS, asynchronous=True) == 3, 20, 0.2),
                        "the saved session lacks turns")
        self.clear_keys(sb)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

        # A new start finds the three turns.
        self.start(sb)
        self.assertEqual(sb.script(SAVED_SESSIONS, asynchronous=True), 3)

        # The disk full again: an import and a delete. Each is done, or the page says it failed.
        rows = self.rows(sb)
        self.assertEqual(len(rows), 1)
        kept = rows[0]
        path = os.path.join(self.tmp, "imported.json")
        snapshot_file(path, 2, 20_000, "Imported on a full disk")
        filler = fill(storage)
        sb.wd("POST", f"/session/{sb.session}/element/{sb.element(IMPORT_INPUT)}/value", {"text": path})
        import_failed = self.settled(sb, lambda: len(self.rows(sb)) > 1)
        self.assertEqual(len(self.rows(sb)), 1 if import_failed else 2, "the list does not say what the import did")
        delete = (f"[data-testid=history-row][data-session-id='{kept}'] button[aria-label='Delete this session'], "
                  f"[data-testid=history-row][data-session-id='{kept}'] button[aria-label='Supprimer cette session']")
        self.assertTrue(sb.press(delete), "no delete button")
        # The page's question: its last button is the action it names.
        self.assertTrue(sb.press("[data-testid=question-dialog] button:last-of-type"), "the delete did not ask")
        delete_failed = self.settled(sb, lambda: kept not in self.rows(sb))
        self.assertEqual(kept in self.rows(sb), delete_failed, "the list does not say what the delete did")
        print(f"on a full disk: import {'refused' if import_failed else 'stored'}, "
              f"delete {'refused' if delete_failed else 'done'}", file=sys.stderr)

        # The program closed while the disk is still full, then space is back: a new start finds what the page said.
        self.clear_keys(sb)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())
        os.remove(filler)
        self.start(sb)
        expected = (1 if delete_failed else 0) + (0 if import_failed else 1)
        # The list is checked against storage at start-up: it may take a moment.
        wait_for(lambda: len(self.rows(sb)) == expected and (kept in self.rows(sb)) == delete_failed, 10, 0.2)
        rows = self.rows(sb)
        self.assertEqual(kept in rows, delete_failed, "the deleted session came back, or the kept one went")
        self.assertEqual(len(rows), expected, rows)
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    @staticmethod
    def rows(sb):
        """The history's rows, once its panel shows the stored sessions (checked against storage at start)."""
        if not sb.script("return !!document.querySelector('[data-testid=left-sidebar-panel]')"):
            sb.press("[data-testid=left-sidebar-rail] button[aria-expanded=false]", 10)
        if not sb.script("return !!document.querySelector('[data-testid=history-row]')"):
            wait_for(lambda: sb.script("return !!document.querySelector('[data-testid=history-row]')"), 10, 0.1)
            wait_for(lambda: False, 1)
        rows = sb.script("return [...document.querySelectorAll('[data-testid=history-row]')].map(r => r.dataset.sessionId)")
        if rows is None:
            # The page's alert opened under the script: it ran nothing.
            raise RuntimeError("the page's alert is open")
        return rows

    def settled(self, sb, done):
        """Waits until `done()` or the page's alert; the alert is closed. True when the page said it failed."""
        def said_or_done():
            try:
                return alert_text(sb) or done()
            except (RuntimeError, OSError):
                # The alert opened meanwhile: the script ran nothing, or its reply waits behind the alert.
                return alert_text(sb)
        self.assertTrue(wait_for(said_or_done, 60, 0.2), "the page neither did it nor said why not")
        # What the page says of a failure may follow a moment when the list looked done.
        text = wait_for(lambda: alert_text(sb), 2, 0.1)
        if text:
            print(f"the page said: {text}", file=sys.stderr)
            self.answer(sb)
        return bool(text)

    def answer(self, sb):
        """Answers the page's open dialog with its default button, as a user would (the program's own dialog)."""
        x = X11()
        dialogs = wait_for(lambda: x.dialogs_of(self.main), 15, 0.1)
        self.assertTrue(dialogs, "the page's dialog is not a dialog of the window")
        x.press_return(dialogs[0][0])
        self.assertTrue(wait_for(lambda: alert_text(sb) is None, 10, 0.1), "the dialog stays open")


if __name__ == "__main__":
    unittest.main()
