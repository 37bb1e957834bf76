"""What the window does with the page's dialogs and files, after a real debate:
the session copied from the header reaches the system clipboard; a Markdown
export goes through the save dialog, which starts in the download folder with
the proposed name, and lands where the page then says it went; the cancel
question is the program's own, whose buttons name what they do and are
answered by those names; a page's confirmation is the program's own dialog,
titled with its name, and its answer reaches the page. Dialogs are answered as
a user would, through the display."""
import json
import os
import shutil
import sys
import tempfile
import unittest

from harness import X11, wait_for
from test_cross_dialogue import KEYS, clear_keys, run_through_a_debate, start_with_keys

EXE = os.environ.get("QUILLASTRO_EXE")
COPIED = "Session copiée ! Collez-la dans le chat (Ctrl+V) ou glissez-déposez le fichier téléchargé."


def alert_text(sb):
    """The message of the page's open dialog as WebDriver sees it, or None."""
    try:
        return sb.wd("GET", f"/session/{sb.session}/alert/text")["value"]
    except RuntimeError:
        return None


class WindowDialogs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-dialogs.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def one_dialog(self, x, main):
        shown = wait_for(lambda: x.dialogs_of(main), 15, 0.1)
        self.assertEqual(len(shown), 1, shown)
        return shown[0]

    def no_dialog(self, x, main):
        self.assertTrue(wait_for(lambda: not x.dialogs_of(main), 10, 0.1), x.dialogs_of(main))

    def test_copy_export_and_confirmation(self):
        def with_download_folder(sb):
            os.mkdir(sb.path("home", "Downloads"))
            with open(sb.path("config", "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

        sb = start_with_keys(self, EXE, self.tmp, with_download_folder)
        # The keyring outlives the sandbox: leave it as the next window test expects it, even after a failure.
        self.addCleanup(clear_keys, sb)
        downloads = sb.path("home", "Downloads")
        run_through_a_debate(self.assertTrue, sb)
        x = X11()
        main = x.main_window(sb)

        # Copy: the text reaches the clipboard, then the page says so in the program's own dialog.
        sb.click("[data-testid=cross-header-actions] [data-testid=cross-copy]")
        dialog, title = self.one_dialog(x, main)
        self.assertEqual(title, "Quillastro")
        self.assertEqual(alert_text(sb), COPIED)
        copied = json.loads(x.clipboard_text())
        self.assertEqual(copied["strategyId"], "cross_dialogue_adaptive")
        self.assertIn("Slow answer 2.", json.dumps(copied))
        x.press_return(dialog)
        self.no_dialog(x, main)

        # Export: the save dialog proposes the download folder and the file's name; the page says where it went.
        sb.click("[data-testid=cross-header-actions] [aria-haspopup=menu]")
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector('[data-testid=export-menu]')"), 5))
        sb.click("[data-testid=export-menu] [role=menuitem]:nth-child(2)")
        dialog, title = self.one_dialog(x, main)
        self.assertEqual(title, "Enregistrer le fichier")
        x.press_return(dialog)
        said = wait_for(lambda: sb.script(
            "const n = document.querySelector('[data-testid=file-notice]');"
            "return n && n.dataset.path && [n.dataset.path, n.innerText]"), 15, 0.1)
        self.assertTrue(said, "the page did not say where the export went")
        path, notice = said
        self.assertEqual(os.path.dirname(path), downloads)
        self.assertRegex(os.path.basename(path), r"^quillastro_session_.*\.md$")
        self.assertIn(f"{os.path.basename(path)} enregistré dans {downloads}", notice)
        with open(path, encoding="utf-8") as f:
            self.assertIn("Slow answer 2.", f.read())

        # The cancel question names its two actions; answered by their names.
        # Every entry of the list, drawn or held as a box while scrolled away.
        turns = lambda: sb.script("return document.querySelectorAll('[data-list-entry]').length")
        question = "//*[@role='alertdialog']"
        asked = lambda: sb.script(
            "const q = document.querySelector('[role=alertdialog]'); return q && [q.querySelector('p').innerText,"
            " [...q.querySelectorAll('button')].map(b => b.innerText.trim())]")
        before = turns()
        sb.click("[data-testid=cross-cancel-last]")
        shown = wait_for(asked, 10, 0.1)
        # It names the entry as the screen shows it.
        self.assertEqual(shown, ["Annuler « Tour croisé n° 1 » ? Il est retiré de la session.", ["Garder", "Retirer"]])
        sb.click_button_named("Garder", question)
        self.assertTrue(wait_for(lambda: not asked(), 5, 0.1))
        self.assertEqual(turns(), before)
        sb.click("[data-testid=cross-cancel-last]")
        self.assertTrue(wait_for(asked, 10, 0.1))
        sb.click_button_named("Retirer", question)
        self.assertTrue(wait_for(lambda: turns() == before - 1, 15, 0.1), "the entry was not removed")

        # A page's confirmation is the program's own dialog with the page's question; its answer reaches the page.
        sb.script("window.__answer = null; setTimeout(() => { window.__answer = window.confirm('Continuer ?'); }, 0)")
        dialog, title = self.one_dialog(x, main)
        self.assertEqual(title, "Quillastro")
        self.assertEqual(alert_text(sb), "Continuer ?")
        x.request_close(dialog)
        self.no_dialog(x, main)
        self.assertIs(wait_for(lambda: sb.script("return window.__answer") is not None, 5, 0.1), True)
        self.assertIs(sb.script("return window.__answer"), False)

        for provider in KEYS:
            self.assertEqual(sb.invoke("api_key_clear", {"provider": provider}), {"ok": None})
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())


if __name__ == "__main__":
    EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
    unittest.main()
