"""The window shows the page served from the executable, and the bridge
answers the page's calls as admitted."""
import os
import sys
import unittest

from harness import Sandbox, X11, read_text, wait_for

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]


class PageAndBridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sb = Sandbox(EXE)
        # A stand-in for the desktop's opener records what it was asked to open.
        opener = cls.sb.path("bin", "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{cls.sb.path("opened")}"\n')
        os.chmod(opener, 0o755)
        cls.sb.env["PATH"] = cls.sb.path("bin") + ":" + cls.sb.env["PATH"]
        cls.sb.start_with_webdriver()

    @classmethod
    def tearDownClass(cls):
        cls.sb.close()

    def test_page_comes_from_the_embedded_table(self):
        self.assertEqual(self.sb.script("return location.href"), "app://quillastro.localhost/index.html")
        self.assertTrue(self.sb.script("return document.scripts.length > 0 && !!document.getElementById('root')"))
        # The module script ran, so the protocol served the script too.
        self.assertTrue(wait_for(lambda: self.sb.script("return document.getElementById('root').childElementCount > 0"), 10))
        X11().main_window(self.sb)  # exactly one, titled "Quillastro"

    def test_maximized_window(self):
        self.assertEqual(self.sb.invoke("plugin:window|is_maximized"), {"ok": True})
        self.assertEqual(self.sb.invoke("plugin:window|title"), {"ok": "Quillastro"})

    def test_admission(self):
        cases = [
            ("plugin:app|version", {}, {"ok": "3.2.15"}),
            ("plugin:app|name", {}, {"ok": "Quillastro"}),
            ("plugin:window|set_title", {"title": "x"}, {"err": "Command plugin:window|set_title not allowed by ACL"}),
            ("plugin:opener|open_path", {"path": "/etc"}, {"err": "Command plugin:opener|open_path not allowed by ACL"}),
            ("plugin:opener|open_url", {"url": "file:///etc/passwd"}, {"err": "Not allowed to open url file:///etc/passwd"}),
            ("plugin:app|register_listener", {"event": "x", "handler": 1}, {"err": "Command register_listener not found"}),
            ("API_KEY_LOAD", {"provider": "openai"}, {"err": "Command API_KEY_LOAD not found"}),
            ("api_key_save", {"key": "k"}, {"err": "invalid args `provider` for command `api_key_save`: command api_key_save missing required key provider"}),
            ("plugin:path|join", {"paths": ["a", "b/../c"]}, {"ok": "a/c"}),
        ]
        for command, args, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.sb.invoke(command, args), expected)
        self.assertEqual(self.sb.script("return document.title"), "Quillastro")

    def test_a_bytes_payload_fails_on_the_first_argument(self):
        cases = [
            ("api_key_save", "invalid args `provider` for command `api_key_save`: command api_key_save "
                             "expected a value for key provider but the IPC call used a bytes payload"),
            ("plugin:event|emit", "invalid args `event` for command `emit`: command emit "
                                  "expected a value for key event but the IPC call used a bytes payload"),
        ]
        for command, error in cases:
            with self.subTest(command=command):
                answer = self.sb.script(
                    "const done = arguments[arguments.length - 1];"
                    "window.__QUILLASTRO_BRIDGE__.invoke(arguments[0], new Uint8Array([1, 2, 3]))"
                    ".then(v => done({ok: v}), e => done({err: String(e)}));",
                    command, asynchronous=True)
                self.assertEqual(answer, {"err": error})

    def test_open_url_reaches_the_desktop_opener_as_one_argument(self):
        url = "https://example.com/a b?x=1;y=$(id)"
        self.assertEqual(self.sb.invoke("plugin:opener|open_url", {"url": url}), {"ok": None})
        opened = wait_for(lambda: read_text(self.sb.path("opened")), 5)
        self.assertEqual(opened, url + "\n")

    def test_links_for_a_new_window_open_in_the_browser(self):
        self.addCleanup(lambda: os.path.exists(self.sb.path("opened")) and os.remove(self.sb.path("opened")))
        cases = [
            ("https://example.com/blank", "_blank", {}, True),
            ("mailto:a@example.com", "_blank", {}, True),
            ("https://example.com/ctrl", "", {"ctrlKey": True}, True),
            ("https://example.com/shift", "", {"shiftKey": True}, True),
            ("https://example.com/alt", "_blank", {"altKey": True}, False),
            ("https://example.com/middle", "_blank", {"button": 1}, False),
            ("file:///etc/passwd", "_blank", {}, False),
        ]
        for href, target, keys, opens in cases:
            self.sb.script(
                "const a = document.createElement('a');"
                "a.href = arguments[0]; a.target = arguments[1]; a.textContent = 'x';"
                "document.body.appendChild(a);"
                "a.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true}, arguments[2])));"
                "a.remove();", href, target, keys)
        expected = sorted(href for href, _, _, opens in cases if opens)
        opened = lambda: sorted((read_text(self.sb.path("opened")) or "").splitlines())
        wait_for(lambda: opened() == expected, 5)
        self.assertEqual(opened(), expected)
        self.assertEqual(self.sb.script("return location.href"), "app://quillastro.localhost/index.html")

    def test_a_file_the_page_offers_is_downloaded(self):
        self.sb.script(
            "const a = document.createElement('a');"
            "a.href = URL.createObjectURL(new Blob(['# s\\n'], {type: 'text/markdown;charset=utf-8'}));"
            "a.download = 'quillastro_session.md';"
            "document.body.appendChild(a); a.click(); a.remove();")
        # The save dialog proposes the file's name in the home folder (this sandbox sets no download
        # folder); accepted as it stands, the file lands there.
        x = X11()
        main = x.main_window(self.sb)
        dialogs = wait_for(lambda: x.dialogs_of(main), 15, 0.1)
        self.assertEqual(len(dialogs), 1, dialogs)
        x.press_return(dialogs[0][0])
        saved = self.sb.path("home", "quillastro_session.md")
        self.assertEqual(wait_for(lambda: read_text(saved), 10), "# s\n")
        self.assertEqual(self.sb.script("return location.href"), "app://quillastro.localhost/index.html")

    def test_a_wrong_invoke_key_gets_no_answer_and_runs_nothing(self):
        answered = self.sb.script(
            "const done = arguments[arguments.length - 1];"
            "let answered = false;"
            "window.webkit.messageHandlers.quillastro.postMessage(JSON.stringify("
            "{key: 'nope', id: 1, cmd: 'plugin:process|exit', args: {code: 3}}));"
            "setTimeout(() => done(answered), 500);", asynchronous=True)
        self.assertFalse(answered)
        self.assertEqual(self.sb.invoke("plugin:app|version"), {"ok": "3.2.15"})
        self.assertIsNone(self.sb.exit_code(0.1))

    def test_events_reach_page_listeners(self):
        self.sb.listen("ping", "pings")
        self.assertEqual(self.sb.invoke("plugin:event|emit", {"event": "ping", "payload": {"n": 1}}), {"ok": None})
        self.assertEqual(wait_for(lambda: self.sb.script("return window.pings"), 5), [{"n": 1}])

    def test_navigation_away_is_refused(self):
        self.sb.script("location.href = 'file:///etc/passwd'")
        self.sb.script("window.open('https://example.com/', '_blank')")
        self.assertFalse(wait_for(lambda: self.sb.script("return location.href") != "app://quillastro.localhost/index.html", 1))
        self.assertEqual(self.sb.invoke("plugin:window|get_all_windows"), {"ok": ["main"]})


if __name__ == "__main__":
    unittest.main()
