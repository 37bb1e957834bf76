"""A key typed into the API keys panel is in the credential store after the
program is closed and started again, and nowhere in the page's storage or the
program's files."""
import os
import sys
import unittest

from harness import Sandbox, wait_for

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
KEY = "sk-test-0123456789abcdef"
ROW = "[data-provider=openai]"

# Names of storage entries whose key or value holds arguments[0].
STORAGE_HITS = """
const done = arguments[arguments.length - 1];
const needle = arguments[0];
const wait = (r) => new Promise((ok, ko) => { r.onsuccess = () => ok(r.result); r.onerror = () => ko(r.error); });
(async () => {
  const hits = [];
  for (const [kind, st] of [['local', localStorage], ['session', sessionStorage]])
    for (let i = 0; i < st.length; i++) if ((st.key(i) + st.getItem(st.key(i))).includes(needle)) hits.push(kind + ':' + st.key(i));
  for (const { name } of await indexedDB.databases()) {
    const db = await wait(indexedDB.open(name));
    for (const store of db.objectStoreNames)
      if (JSON.stringify(await wait(db.transaction(store).objectStore(store).getAll())).includes(needle)) hits.push('idb:' + name + '/' + store);
    db.close();
  }
  return { hits, localEntries: localStorage.length };
})().then(done, (e) => done({ error: String(e) }));
"""


def files_holding(root, needle):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(os.path.relpath(path, root))
    return found


class KeyPersistence(unittest.TestCase):
    def open_openai_row(self, sb):
        sb.click("[data-testid=settings-toggle]")
        # The sidebar loads on demand; its tabs are language, API keys, models.
        tabs = "[data-testid=right-sidebar] [role=tablist] [role=tab]"
        self.assertTrue(wait_for(lambda: sb.script("return !!document.querySelector(arguments[0])", tabs), 10))
        sb.click("[data-testid=right-sidebar] [role=tablist] [role=tab]:nth-child(2)")
        self.assertTrue(wait_for(lambda: sb.script("return !!document.getElementById('api-key-openai')"), 10))

    def test_key_saved_in_the_panel_survives_a_restart(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.start_with_webdriver()
        self.assertEqual(sb.invoke("api_key_load", {"provider": "openai"}), {"ok": None})
        self.open_openai_row(sb)
        sb.type_into("#api-key-openai", KEY)
        # Each key press stores the key typed so far; on a loaded machine the last store lands late.
        self.assertTrue(wait_for(lambda: sb.invoke("api_key_load", {"provider": "openai"}) == {"ok": KEY}, 30),
                        "the panel did not save the key")
        self.assertEqual(sb.close_main_window(), 0, sb.stderr())

        sb.start_with_webdriver()
        self.assertEqual(sb.invoke("api_key_load", {"provider": "openai"}), {"ok": KEY})
        self.open_openai_row(sb)
        shown = lambda: sb.script(
            "const row = document.querySelector(arguments[0]);"
            "return document.getElementById('api-key-openai').value === arguments[1]"
            " && !row.querySelector('[data-status=not-configured]') && !row.querySelector('[data-testid=key-not-stored]');",
            ROW, KEY)
        self.assertTrue(wait_for(shown, 10), "the panel does not show the stored key")

        storage = sb.script(STORAGE_HITS, KEY, asynchronous=True)
        self.assertEqual(storage["hits"], [])
        self.assertGreater(storage["localEntries"], 0)  # the settings are there, only the key is not
        self.assertEqual(files_holding(sb.root, KEY.encode()), [])
        # The keyring outlives the sandbox.
        self.assertEqual(sb.invoke("api_key_clear", {"provider": "openai"}), {"ok": None})


if __name__ == "__main__":
    unittest.main()
