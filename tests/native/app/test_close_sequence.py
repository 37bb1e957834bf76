"""Closing the main window: the page hears "app-close-requested" once and the
process ends with 0, at once when the service stop returns, after 4 s through
the watchdog when it hangs."""
import http.server
import os
import sys
import threading
import time
import unittest

from harness import Sandbox, X11, free_port

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
WATCHDOG_LINE = "[INFO] Fermeture forcée (timeout 4 s)"


class Hits(http.server.BaseHTTPRequestHandler):
    count = 0

    def do_GET(self):
        type(self).count += 1
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()

    def log_message(self, *args):
        pass


class CloseSequence(unittest.TestCase):
    def setUp(self):
        Hits.count = 0
        self.port = free_port()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Hits)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()

    def close_window(self, **env):
        sb = Sandbox(EXE, **env)
        self.addCleanup(sb.close)
        sb.start_with_webdriver()
        # The page reports every close request to the test's server.
        sb.script(
            "const done = arguments[arguments.length - 1];"
            "const b = window.__QUILLASTRO_BRIDGE__;"
            "const h = b.transformCallback(m => fetch('http://127.0.0.1:' + arguments[0] + '/closing?p=' + JSON.stringify(m.payload)));"
            "b.invoke('plugin:event|listen', {event: 'app-close-requested', target: {kind: 'Any'}, handler: h}).then(done);",
            self.port, asynchronous=True)
        x = X11()
        win = x.main_window(sb)
        started = time.monotonic()
        x.request_close(win)
        code = sb.exit_code(10)
        return sb, code, time.monotonic() - started

    def test_normal_close_ends_with_zero_within_a_second(self):
        sb, code, elapsed = self.close_window()
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 1.0)
        self.assertEqual(Hits.count, 1)
        self.assertNotIn(WATCHDOG_LINE, sb.stderr())

    def test_hanging_stop_ends_through_the_watchdog(self):
        sb, code, elapsed = self.close_window(QUILLASTRO_TEST_STOP_HANGS="1")
        self.assertEqual(code, 0)
        self.assertGreaterEqual(elapsed, 3.9)
        self.assertLess(elapsed, 6)
        self.assertEqual(Hits.count, 1)
        self.assertIn(WATCHDOG_LINE + "\n", sb.stderr())


if __name__ == "__main__":
    unittest.main()
