"""What a user meets on a session screen of the real window: the summary model
list of the advanced settings opens whole over the dialog and a model from its
end can be picked; an answer the fallback model wrote in place of the model
asked names its writer, with the reason, also once the session is reopened;
Continue pressed with Enter has the focus again once its turn is in."""
import os
import shutil
import sys
import tempfile
import unittest

from harness import wait_for
from test_cross_dialogue import FAST, KEYS, SLOW, SUBJECT, clear_keys, has_text, start_with_keys

EXE = os.environ.get("QUILLASTRO_EXE")
STAND_IN = "gpt-4o-mini"
# The model asked is overloaded: its provider's fallback answers for it.
SCRIPT = {"models": {FAST: {"error": {"kind": "overloaded"}},
                     STAND_IN: {"texts": ["Stand-in answer {n}."]},
                     SLOW: {"texts": ["Slow answer {n}."], "latency_ms": 300}}}
SUMMARY = "[role=dialog] [role=combobox][aria-label^='Choisir un modèle de résumé']"
MARK = f"[data-testid=turn-response][data-model-id='{FAST}'] [data-testid=answer-substitute]"


class SessionScreens(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-screens.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def present(self, sb, css, timeout=15):
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector(arguments[0])", css), timeout, 0.1),
                        f"{css} did not show")

    def test_summary_list_and_an_answer_of_the_fallback_model(self):
        sb = start_with_keys(self, EXE, self.tmp, script=SCRIPT)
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
