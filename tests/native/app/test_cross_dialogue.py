"""A cross dialogue in the real window: the provider keys come from the
credential store, the service started by the program talks to the fake
provider, the two answers stream into their cards, a continued turn with an
intervention follows, and the session is saved in the page's storage."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import PROJECT, Sandbox, free_port, http_get, wait_for

# Set when run as a test; the benchmark imports the debate steps without it.
EXE = os.environ.get("QUILLASTRO_EXE")
BACKEND = os.path.join(PROJECT, "backend")
FAST, SLOW = "gpt-4o", "mistral-large-latest"
KEYS = {"openai": "sk-window-openai-91c2", "mistral": "window-mistral-44ab"}
SUBJECT = "Should cities ban cars from their centres?"
SCRIPT = {"models": {FAST: {"texts": ["Fast answer {n}."], "latency_ms": 200},
                     SLOW: {"texts": ["Slow answer {n}."], "latency_ms": 1500}}}


def start_fake_provider(folder, script, cleanups):
    """The fake provider on a free port; its base address. `cleanups` receives its stop."""
    port = free_port()
    path = os.path.join(folder, "script.json")
    with open(path, "w") as f:
        json.dump(script, f)
    proc = subprocess.Popen([os.path.join(BACKEND, "venv", "bin", "python"), "-m", "tests.fake_provider",
                             "--port", str(port), "--script", path], cwd=BACKEND,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cleanups(lambda: (proc.terminate(), proc.wait(10)))
    base = f"http://127.0.0.1:{port}"
    if not wait_for(lambda: http_get(base + "/_fake/requests"), 30, 0.1):
        raise RuntimeError("the fake provider did not start")
    return base


def reload_page(sb):
    sb.reload()


def has_text(sb, text):
    return sb.script("return document.body.innerText.includes(arguments[0])", text)


class CrossDialogueWindow(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qaw-cross.")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_a_debate_in_the_window(self):
        # The keys go to the credential store; the page reloaded reads them from there.
        sb = start_with_keys(self, EXE, self.tmp)
        run_through_a_debate(self.assertTrue, sb)

        storage = sb.script(
            "return Object.keys(localStorage).map(k => k + '=' + localStorage.getItem(k)).join('\\n')")
        for key in KEYS.values():
            self.assertNotIn(key, storage)
        # The keyring outlives the sandbox: leave it as the next window test expects it.
        for provider in KEYS:
            self.assertEqual(sb.invoke("api_key_clear", {"provider": provider}), {"ok": None})
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

    def test_a_cut_answer_says_so_in_the_window(self):
        cut = {"models": {**SCRIPT["models"], FAST: {**SCRIPT["models"][FAST], "cut": True}}}
        sb = start_with_keys(self, EXE, self.tmp, script=cut)
        configure_debate(self.assertTrue, sb)
        self.assertTrue(sb.press("[data-testid=cross-launch]"), "launch stays disabled")
        self.assertTrue(wait_for(lambda: has_text(sb, "Slow answer 1."), 60, 0.05), "the turn did not show")
        notes = sb.script(
            "return [...document.querySelectorAll('[data-testid=turn-response]')]"
            ".map(b => [b.dataset.modelId, b.querySelector('[data-testid=answer-cut-note]')?.innerText ?? null])")
        self.assertEqual([model for model, note in notes if note], [FAST], notes)
        for provider in KEYS:
            self.assertEqual(sb.invoke("api_key_clear", {"provider": provider}), {"ok": None})
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())


def clear_keys(sb):
    """Leaves the keyring, which outlives the sandbox, as the next window test expects it."""
    for provider in KEYS:
        try:
            sb.invoke("api_key_clear", {"provider": provider})
        except Exception:  # the program already closed: its keys were cleared before
            pass


def service_state(sb):
    return sb.script(
        "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")


def start_with_keys(case, exe, folder, prepare=lambda sb: None, script=SCRIPT):
    """The program before a fake provider answering by `script`, its service ready and the keys in
    the credential store, read from there by the page; `prepare(sandbox)` runs before the start."""
    base = start_fake_provider(folder, script, case.addCleanup)
    sb = Sandbox(exe, QUILLASTRO_PROVIDER_BASE_URL_OPENAI=f"{base}/openai/v1",
                 QUILLASTRO_PROVIDER_BASE_URL_MISTRAL=f"{base}/mistral/v1")
    sb.provider_base = base
    case.addCleanup(sb.close)
    prepare(sb)
    sb.link_project_service()
    sb.start_with_webdriver()
    case.assertTrue(wait_for(lambda: service_state(sb) == "ready", 90, 0.2), f"service state: {service_state(sb)}")
    for provider, key in KEYS.items():
        case.assertEqual(sb.invoke("api_key_save", {"provider": provider, "key": key}), {"ok": None})
    reload_page(sb)
    case.assertTrue(wait_for(lambda: service_state(sb) == "ready", 30, 0.2))
    return sb


def configure_debate(check, sb):
    """The two models, no context summary and the subject on the configuration screen."""
    check(wait_for(lambda: sb.script("return !!document.querySelector('[data-testid=cross-sync-models]')"), 30),
          "the configuration screen did not show")
    sb.click("[data-testid=cross-sync-models]")
    check(wait_for(lambda: sb.script(
        "const d = document.querySelector('[data-testid=cross-sync-dialog]'); return d && d.innerText.includes('Mistral')"),
        30, 0.2), "the model sync did not finish")
    sb.click("[data-testid=cross-sync-dialog-close]")
    for slot, model in (("A", FAST), ("B", SLOW)):
        sb.click(f"[data-testid=cross-slot-{slot}] button")
        check(wait_for(lambda: sb.script(
            "return !!document.querySelector(arguments[0])", f"[role=option][data-model-id='{model}']"), 10),
              f"{model} is not offered")
        sb.click(f"[role=option][data-model-id='{model}']")
    sb.click("[data-testid=cross-advanced-open]")
    sb.click("#context-summary-toggle")
    sb.click("[data-testid=cross-advanced-dialog-close]")
    sb.type_into("[data-testid=cross-subject]", SUBJECT)


def run_through_a_debate(check, sb, continues=1):
    """Configures the two models, launches and continues `continues` times; returns each turn's
    time from the click to its last answer on screen, in ms. `check(condition, message)` fails the run."""
    configure_debate(check, sb)
    timings = []
    started = sb.script("return performance.now()")
    check(sb.press("[data-testid=cross-launch]"), "launch stays disabled")
    check(wait_for(lambda: has_text(sb, "Fast answer 1."), 60, 0.02), "the first answer did not show")
    check(wait_for(lambda: has_text(sb, "Slow answer 1."), 60, 0.02), "the second answer did not show")
    timings.append(sb.script("return performance.now()") - started)
    for n in range(2, continues + 2):
        if n == 2:
            box = lambda: sb.script("return !!document.querySelector('[data-testid=cross-intervention]')")
            # Clicked from the page: the page may still be scrolling the new turn into view, and a driver's
            # click lands where the toggle was, on whatever is there then (continue, once: a turn too many).
            check(sb.press("[data-testid=cross-intervention-toggle]"), "no intervention toggle")
            check(wait_for(box, 5, 0.05), "the intervention box did not open")
            sb.type_into("[data-testid=cross-intervention]", "Talk about delivery vans.")
        enabled = lambda: sb.script("const b = document.querySelector('[data-testid=cross-continue]'); return b && !b.disabled")
        check(wait_for(enabled, 30, 0.02), "continue stays disabled")
        started = sb.script("return performance.now()")
        check(sb.press("[data-testid=cross-continue]"), "continue stays disabled")
        check(wait_for(lambda: has_text(sb, f"Slow answer {n}."), 60, 0.02), f"turn {n} did not show")
        timings.append(sb.script("return performance.now()") - started)
    check(wait_for(lambda: sb.script(SAVED_SESSIONS, asynchronous=True) == continues + 1, 10, 0.2),
                    "the session was not saved with its turns")
    return timings


# The number of turns of the stored session payloads (the database of saved sessions).
SAVED_SESSIONS = """
const done = arguments[arguments.length - 1];
const wait = (r) => new Promise((ok, ko) => { r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
(async () => {
  let turns = 0;
  for (const { name } of await indexedDB.databases()) {
    const db = await wait(indexedDB.open(name));
    for (const store of db.objectStoreNames)
      for (const record of await wait(db.transaction(store).objectStore(store).getAll()))
        if (record && Array.isArray(record.turns)) turns = Math.max(turns, record.turns.length);
    db.close();
  }
  return turns;
})().then(done, (e) => done(String(e)));
"""


if __name__ == "__main__":
    EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
    unittest.main()
