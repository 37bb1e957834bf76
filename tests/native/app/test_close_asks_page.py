"""The close button asks the page first: its beforeunload handlers run before
the close sequence, so that a page keeping unsaved turns can have the user
asked. (Under WebDriver a beforeunload prompt is always accepted, so the
prompt itself is not seen here.)"""
import http.server
import os
import sys
import threading
import unittest

from harness import Sandbox, X11, free_port, wait_for

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]


class Hits(http.server.BaseHTTPRequestHandler):
    paths = []

    def do_GET(self):
        type(self).paths.append(self.path.split("?")[0])
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()

    def log_message(self, *args):
        pass


class CloseAsksThePage(unittest.TestCase):
    def setUp(self):
        Hits.paths = []
        self.port = free_port()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Hits)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)

    def test_the_page_hears_the_close_before_the_sequence_runs(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.start_with_webdriver()
        sb.script(
            "const done = arguments[arguments.length - 1];"
            "const report = (what) => fetch('http://127.0.0.1:' + arguments[0] + '/' + what);"
            "window.addEventListener('beforeunload', () => report('beforeunload'));"
            "const b = window.__QUILLASTRO_BRIDGE__;"
            "const h = b.transformCallback(() => report('closing'));"
            "b.invoke('plugin:event|listen', {event: 'app-close-requested', target: {kind: 'Any'}, handler: h}).then(done);",
            self.port, asynchronous=True)
        x = X11()
        x.request_close(x.main_window(sb))
        self.assertEqual(sb.exit_code(10), 0)
        wait_for(lambda: len(Hits.paths) >= 2, 2)
        self.assertEqual(Hits.paths, ["/beforeunload", "/closing"])


if __name__ == "__main__":
    unittest.main()
