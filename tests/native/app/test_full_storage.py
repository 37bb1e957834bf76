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

from harness import Sandbox, wait_for  # noqa: E402
from test_cross_dialogue import FAST, KEYS, SAVED_SESSIONS, SLOW, has_text, reload_page, run_through_a_debate, \
    start_fake_provider  # noqa: E402

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
NOT_SAVED = "[data-testid=session-not-saved]"
# Answers long enough that storing a turn needs new room on the disk.
LONG = " ".join(["A long answer that fills the page's storage."] * 4000)
SCRIPT = {"models": {FAST: {"texts": ["Fast answer {n}. " + LONG], "latency_ms": 100},
                     SLOW: {"texts": ["Slow answer {n}. " + LONG], "latency_ms": 300}}}


def fill(folder):
    """Writes a file until the file system refuses; returns its path."""
    path = os.path.join(folder, "filler")
    with open(path, "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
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
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())


if __name__ == "__main__":
    unittest.main()
