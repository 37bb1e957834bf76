"""What a user meets on a session screen of the real window: the summary model
list of the advanced settings opens whole over the dialog and a model from its
end can be picked; an answer the fallback model wrote in place of the model
asked names its writer, with the reason, also once the session is reopened, and
so do the session copied to the clipboard and its Markdown file; Continue pressed
with Enter has the focus again once its turn is in; at every window width, no
line of the session line begins or ends with a separator."""
import json
import os
import shutil
import sys
import tempfile
import unittest

from harness import X11, wait_for
from test_cross_dialogue import FAST, KEYS, SLOW, SUBJECT, clear_keys, has_text, start_with_keys

EXE = os.environ.get("QUILLASTRO_EXE")
STAND_IN = "gpt-4o-mini"
# The model asked is overloaded: its provider's fallback answers for it.
SCRIPT = {"models": {FAST: {"error": {"kind": "overloaded"}},
                     STAND_IN: {"texts": ["Stand-in answer {n}."]},
                     SLOW: {"texts": ["Slow answer {n}."], "latency_ms": 300}}}
SUMMARY = "[role=dialog] [role=combobox][aria-label^='Choisir un modèle de résumé']"
MARK = f"[data-testid=turn-response][data-model-id='{FAST}'] [data-testid=answer-substitute]"
NOTE = f"{FAST} n'a pas répondu ("
# The separators of the session line that open or close one of its lines, as the eye sees them.
STRANDED = """
const line = document.getElementById('session-info-line');
if (!line) return ['no session line'];
const isMark = (e) => e.children.length === 0 && /^[|•]$/.test((e.textContent || '').trim());
const glyph = (node) => { const r = document.createRange(); r.selectNodeContents(node);
  return [...r.getClientRects()].filter((b) => b.width > 0); };
const words = [];
const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode())
  if (n.textContent.trim() && !isMark(n.parentElement)) words.push(...glyph(n));
const found = [];
for (const mark of [...line.querySelectorAll('*')].filter(isMark))
  for (const r of glyph(mark)) {
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !(hit === mark || mark.contains(hit))) continue;
    const middle = r.left + r.width / 2;
    const onLine = words.filter((w) => w.top < r.bottom - 2 && w.bottom > r.top + 2);
    if (!onLine.some((w) => w.right <= middle)) found.push('opens a line at ' + innerWidth);
    if (!onLine.some((w) => w.left >= middle)) found.push('closes a line at ' + innerWidth);
  }
return found;
"""


def with_download_folder(sb):
    os.mkdir(sb.path("home", "Downloads"))
    with open(sb.path("config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')


class SessionScreens(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-screens.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def present(self, sb, css, timeout=15):
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector(arguments[0])", css), timeout, 0.1),
                        f"{css} did not show")

    def test_summary_list_and_an_answer_of_the_fallback_model(self):
        sb = start_with_keys(self, EXE, self.tmp, with_download_folder, script=SCRIPT)
        self.addCleanup(clear_keys, sb)

        self.present(sb, "[data-testid=cross-sync-models]", 30)
        sb.click("[data-testid=cross-sync-models]")
        self.assertTrue(wait_for(lambda: sb.script(
            "const d = document.querySelector('[data-testid=cross-sync-dialog]'); return d && d.innerText.includes('Mistral')"),
            30, 0.2), "the model sync did not finish")
        sb.click("[data-testid=cross-sync-dialog-close]")
        for slot, model in (("A", FAST), ("B", SLOW)):
            sb.click(f"[data-testid=cross-slot-{slot}] button")
            self.present(sb, f"[role=option][data-model-id='{model}']")
            sb.click(f"[role=option][data-model-id='{model}']")

        # The summary model list: drawn whole over the dialog, its last model picked by the driver's click.
        sb.click("[data-testid=cross-advanced-open]")
        self.present(sb, SUMMARY)
        sb.click(SUMMARY)
        self.present(sb, "[role=listbox]")
        whole = sb.script(
            "const l = document.querySelector('[role=listbox]'); const r = l.getBoundingClientRect();"
            "return [r.height, l.contains(document.elementFromPoint(r.left + r.width / 2, r.bottom - 4))]")
        self.assertGreater(whole[0], 200, "the list is a strip of the dialog")
        self.assertTrue(whole[1], "the list's end is hidden by the dialog")
        last = sb.script("const o = document.querySelectorAll('[role=listbox] [role=option]'); return o[o.length - 1].innerText.trim()")
        sb.click_xpath("(//*[@role='listbox']//*[@role='option'])[last()]")
        self.assertTrue(wait_for(lambda: sb.script(
            "return !document.querySelector('[role=listbox]') && document.querySelector(arguments[0]).innerText.trim()",
            SUMMARY) == last, 5, 0.1), f"{last} was not picked")
        # The debate runs without context summary.
        sb.click("#context-summary-toggle")
        sb.click("[data-testid=cross-advanced-dialog-close]")
        sb.type_into("[data-testid=cross-subject]", SUBJECT)
        self.assertTrue(sb.press("[data-testid=cross-launch]"), "launch stays disabled")
        self.assertTrue(wait_for(lambda: has_text(sb, "Stand-in answer 1.") and has_text(sb, "Slow answer 1."), 60, 0.1),
                        "the answers did not show")

        def check_mark():
            self.present(sb, MARK)
            self.assertEqual(sb.script("return document.querySelector(arguments[0]).innerText.trim()", MARK),
                             "Réponse de GPT-4o mini")
            # Reached from the keyboard, it gives the reason.
            sb.script("document.querySelector(arguments[0]).focus()", MARK)
            reason = wait_for(lambda: sb.script(
                "const a = document.querySelector(arguments[0]).closest('[aria-describedby]');"
                "const t = a && document.getElementById(a.getAttribute('aria-describedby')); return t && t.innerText",
                MARK), 5, 0.1)
            self.assertRegex(reason or "", r"^GPT-4o n'a pas répondu \(.+\) ; GPT-4o mini a répondu à sa place\.$")
            sb.script("document.activeElement.blur()")

        check_mark()

        # Continue pressed with Enter: once its turn is in, the focus is on Continue again.
        focused = lambda: sb.script("return document.activeElement && document.activeElement.dataset.testid")
        self.assertTrue(wait_for(lambda: sb.script(
            "const b = document.querySelector('[data-testid=cross-continue]'); return b && !b.disabled"), 15, 0.1))
        sb.type_into("[data-testid=cross-continue]", "\ue007")
        self.assertTrue(wait_for(lambda: has_text(sb, "Slow answer 2."), 60, 0.1), "the continued turn did not show")
        self.assertTrue(wait_for(lambda: focused() == "cross-continue", 10, 0.1), f"the focus is on {focused()}")
        self.assertTrue(wait_for(lambda: sb.script(
            "const b = document.querySelector('[data-testid=cross-save]'); return b && /saved|idle/.test(b.dataset.status)"),
            15, 0.2), "the session was not saved")

        # The copies name the writer too: the session on the clipboard, and its Markdown file.
        x = X11()
        main = x.main_window(sb)
        sb.click("[data-testid=cross-header-actions] [data-testid=cross-copy]")
        dialog = wait_for(lambda: x.dialogs_of(main), 15, 0.1)
        self.assertTrue(dialog, "the copy was not confirmed")
        answers = [r for e in json.loads(x.clipboard_text())["turns"] for r in e.get("responses", [])
                   if r["response_text"].startswith("Stand-in answer")]
        self.assertEqual({(r["model_id"], r.get("asked_model_id")) for r in answers}, {(STAND_IN, FAST)})
        x.press_return(dialog[0][0])
        self.assertTrue(wait_for(lambda: not x.dialogs_of(main), 10, 0.1), "the confirmation stays open")
        sb.click("[data-testid=cross-header-actions] [aria-haspopup=menu]")
        self.present(sb, "[data-testid=export-menu]")
        sb.click("[data-testid=export-menu] [role=menuitem]:nth-child(2)")
        dialog = wait_for(lambda: x.dialogs_of(main), 15, 0.1)
        self.assertTrue(dialog, "no save dialog")
        x.press_return(dialog[0][0])
        path = wait_for(lambda: sb.script(
            "const n = document.querySelector('[data-testid=file-notice]'); return n && n.dataset.path"), 15, 0.1)
        self.assertTrue(path, "the page did not say where the export went")
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        heading = lines.index("Stand-in answer 1.")
        self.assertIn(f"#### {STAND_IN}", lines[heading - 6:heading])
        self.assertTrue(any(line.startswith(f"*{NOTE}") for line in lines[heading - 6:heading]), lines[heading - 6:heading])
        self.assertNotIn(f"#### {FAST}", lines)

        # The session line, with both sidebars, at every width the window takes: no separator opens or
        # closes one of its lines.
        sb.press("[data-testid=left-sidebar-rail] button[aria-expanded=false]", 5)
        sb.click("[data-testid=settings-toggle]")
        self.present(sb, "[data-testid=right-sidebar]")
        stranded, lines = [], set()
        for width in range(1150, 1921, 30):
            sb.wd("POST", f"/session/{sb.session}/window/rect", {"width": width, "height": 900})
            wait_for(lambda: False, 0.3)
            stranded += sb.script(STRANDED)
            lines.add(sb.script("return new Set([...document.querySelectorAll('#session-info-line [data-separator]')]"
                                ".map((s) => Math.round(s.getBoundingClientRect().top))).size"))
        self.assertEqual(stranded, [])
        self.assertGreater(max(lines), 1, "the session line never wrapped")
        sb.click("[data-testid=settings-toggle]")

        # Reopened from the history after a reload.
        sb.script("localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }))")
        sb.reload()
        self.present(sb, "[data-testid=history-row-preview]", 30)
        sb.click("[data-testid=history-row-preview]")
        self.assertTrue(wait_for(lambda: has_text(sb, "Stand-in answer 1."), 30, 0.1), "the session did not reopen")
        check_mark()

        for provider in KEYS:
            self.assertEqual(sb.invoke("api_key_clear", {"provider": provider}), {"ok": None})
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())


if __name__ == "__main__":
    EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
    unittest.main()
