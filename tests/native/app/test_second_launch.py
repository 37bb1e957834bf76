"""A second launch hands its arguments to the running instance and ends with
0; only a lone quillastro: URL becomes a deep-link event; the main window is
brought back."""
import os
import sys
import time
import unittest

from harness import IS_VIEWABLE, Sandbox, X11, wait_for

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]


class SecondLaunch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sb = Sandbox(EXE)
        cls.sb.start_with_webdriver()
        cls.sb.listen("deep-link://new-url", "links")
        cls.x = X11()
        cls.win = cls.x.main_window(cls.sb)

    @classmethod
    def tearDownClass(cls):
        cls.sb.close()

    def second(self, *args):
        started = time.monotonic()
        r = self.sb.run(*args, timeout=20)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertLess(time.monotonic() - started, 10)
        return r

    def links_after(self, *args):
        before = len(self.sb.script("return window.links"))
        self.second(*args)
        # One more call through the page's bridge orders us after the hand-over.
        time.sleep(0.3)
        self.sb.invoke("plugin:app|version")
        return self.sb.script("return window.links")[before:]

    def test_second_launch_restores_and_focuses_the_window(self):
        self.x.unmap(self.win)
        self.assertTrue(wait_for(lambda: self.x.map_state(self.win) != IS_VIEWABLE, 5))
        self.assertNotEqual(self.x.focus(), self.win)
        report = os.path.join(self.sb.log_dir(), "quillastro-startup.log")
        written = os.stat(report).st_mtime_ns
        self.second()
        # The hand-over ends the launch before any set-up step.
        self.assertEqual(os.stat(report).st_mtime_ns, written)
        self.assertTrue(wait_for(lambda: self.x.map_state(self.win) == IS_VIEWABLE, 5))
        self.assertTrue(wait_for(lambda: self.x.focus() == self.win, 5))
        # Still the one window and the one process.
        self.assertEqual(self.x.main_window(self.sb), self.win)
        self.assertIsNone(self.sb.exit_code(0))

    def test_only_a_lone_scheme_url_becomes_a_deep_link(self):
        cases = [
            (["quillastro://open/session?id=42"], [["quillastro://open/session?id=42"]]),
            (["QuillAstro:x"], [["QuillAstro:x"]]),
            (["quillastro://a", "--extra"], []),
            (["https://example.com/"], []),
            (["not a url"], []),
            ([], []),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.links_after(*args), expected)
        self.assertEqual(self.sb.invoke("plugin:deep-link|get_current"), {"ok": ["QuillAstro:x"]})


if __name__ == "__main__":
    unittest.main()
