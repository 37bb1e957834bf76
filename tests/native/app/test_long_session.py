"""A long stored session opened from the history in the real window: it shows its
last turn at the top of the column, drawn whole, and stays there; opening it
stores nothing; scrolled to its start and to its middle, the turns on screen are
drawn (no empty box where a turn should be)."""
import os
import sys
import unittest

from harness import SERVICE_PORT, Sandbox, http_get, wait_for
from test_cross_dialogue import reload_page

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
MODELS = ["gpt-4o", "mistral-large-latest"]
TURNS = 60
WORDS = "the argument rests on evidence that neither model has yet weighed against its own premise".split()


def answer(seed):
    words = [WORDS[(seed + 7 * i) % len(WORDS)] for i in range(260)]
    return f"## Point {seed}\n\n" + " ".join(words[:130]) + ".\n\n- Risk: a claim\n- Gain: another\n\n" + \
        " ".join(words[130:]) + "."


def stored_session():
    turns = [{"turn_index": i, "turn_id": f"turn-{i}", "created_at": "2026-01-01T10:00:00Z",
              "user_message": "Should cities ban cars?" if i == 0 else None, "strategy_id": "cross_dialogue_adaptive",
              "strategy_params": {"action": "initial" if i == 0 else "continue", "selected_models": MODELS,
                                  "debate_mode": "balanced"},
              "cycles": [{"index": 0, "steps": [
                  {"step_type": "generate", "executor": "llm", "model_ids": [m], "prompt_frame_id": None,
                   "output_payload": {"outputs": [{"model_id": m, "response_text": answer(2 * i + k),
                                                   "tokens_in": 100, "tokens_out": 200, "cost_eur": 0.001,
                                                   "latency_ms": 900}]}} for k, m in enumerate(MODELS)]}]}
             for i in range(TURNS)]
    return {"id": "long-session", "title": "A long debate", "createdAt": "2026-01-01T09:00:00.000Z",
            "updatedAt": "2026-01-01T09:00:00.000Z", "strategyId": "cross_dialogue_adaptive", "turnCount": TURNS,
            "tokens_total": 300 * TURNS, "tokens_in": 100 * TURNS, "tokens_out": 200 * TURNS,
            "cost_total": 0.002 * TURNS, "latency_total": 1800 * TURNS, "tokens_per_model": {},
            "cost_per_model": {}, "latency_per_model": {}, "turns": turns,
            "config": {"selectedModels": MODELS, "initialPrompt": "Should cities ban cars?", "debateMode": "balanced"}}


# A session as an earlier version stored it, whole, in the snapshot map; the history panel open.
STORE = """
localStorage.setItem('quillastro-session-snapshots',
  JSON.stringify({ state: { sessions: { [arguments[0].id]: arguments[0] } }, version: 1 }));
localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
"""
# Every key written to storage from now on.
WATCH_WRITES = """
window.__written = [];
const setItem = Storage.prototype.setItem;
Storage.prototype.setItem = function (key, value) {
  window.__written.push(key);
  return setItem.call(this, key, value);
};
"""
# What the column shows: where the last turn starts, the boxes or busy boxes in view, the turns drawn in view.
ON_SCREEN = """
const column = document.querySelector('[data-main-scroll]');
if (!column) return null;
const box = column.getBoundingClientRect();
const inView = (e) => {
  const r = e.getBoundingClientRect();
  return r.height > 0 && r.bottom > box.top && r.top < box.bottom;
};
const last = document.querySelector('[data-testid=turn-card][data-turn-index="%d"]');
return {
  lastTop: last ? Math.round(last.getBoundingClientRect().top - box.top) : null,
  atEnd: column.scrollTop >= column.scrollHeight - column.clientHeight - 2,
  empty: [...column.querySelectorAll('[data-placeholder], [aria-busy="true"]')].filter(inView).length,
  drawn: [...column.querySelectorAll('[data-testid=turn-card]')].filter(inView).map((e) => +e.dataset.turnIndex),
};
""" % (TURNS - 1)


class LongSession(unittest.TestCase):
    def test_opened_at_its_end_and_drawn_where_scrolled(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        # With the service up: a session it cannot restore shows its failure instead, under the list.
        sb.link_project_service()
        sb.start_with_webdriver()
        self.assertTrue(wait_for(lambda: http_get(f"http://127.0.0.1:{SERVICE_PORT}/health"), 60, 0.2),
                        "the service does not answer")
        sb.script(STORE, stored_session())
        reload_page(sb)
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector('[data-testid=history-row]')"),
                                 30, 0.1), "the history shows no row")
        sb.script(WATCH_WRITES)
        sb.click("[data-testid=history-row-preview]")
        self.assertTrue(wait_for(lambda: (sb.script(ON_SCREEN) or {}).get("lastTop") is not None, 30, 0.1),
                        "the session's last turn is not drawn")
        wait_for(lambda: False, 2.5)  # the column and the cards settle
        shown = sb.script(ON_SCREEN)
        # At the top, under the sticky session line; or lower when the column cannot scroll further.
        self.assertTrue(0 <= shown["lastTop"] <= 160 or (shown["atEnd"] and shown["lastTop"] > 0),
                        f"the last turn does not start at the top: {shown}")
        self.assertEqual(shown["empty"], 0, f"empty boxes on screen: {shown}")
        written = [k for k in sb.script("return window.__written")
                   if k.startswith("quillastro-session") or k in ("quillastro-turns-mini-cache-v1",
                                                                  "quillastro-orchestration-storage")]
        self.assertEqual(written, [], "opening the session wrote to storage")

        for where, top, turn in (("its start", "0", 0), ("its middle", "column.scrollHeight / 2", None)):
            sb.script("const column = document.querySelector('[data-main-scroll]'); column.scrollTop = %s;" % top)
            wait_for(lambda: False, 1)
            shown = sb.script(ON_SCREEN)
            self.assertEqual(shown["empty"], 0, f"empty boxes on screen at {where}: {shown}")
            self.assertTrue(shown["drawn"], f"no turn drawn at {where}: {shown}")
            if turn is not None:
                self.assertIn(turn, shown["drawn"], f"turn {turn} not drawn at {where}: {shown}")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
