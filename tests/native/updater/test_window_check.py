"""The page reaches the updater through the bridge: a check against a
loopback https server with a throw-away authority (the test build takes the
address and the authority from the environment), then a download that the
shipped key refuses, with its progress events and nothing left behind.

Arguments: the test build of the program, minisign_keygen, minisign_sign.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
from harness import Sandbox, wait_for  # noqa: E402

EXE, KEYGEN, SIGN = sys.argv[1:4]
del sys.argv[1:4]
SHIPPED_KEY_ID = "97EA4D92AA9979B9"


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Updater test authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "ext", "-out", "server.pem")


class UpdateServer:
    """Answers fixed bodies by path and records the paths asked for."""

    def __init__(self, folder):
        self.answers, self.requests = {}, []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = outer.answers.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        self.httpd.socket = ctx.wrap_socket(self.httpd.socket, server_side=True)
        self.url = f"https://localhost:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdaterThroughTheBridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qa-upd-win.")
        make_certificates(cls.folder)
        cls.server = UpdateServer(cls.folder)
        # A release signed with a key that is not the program's.
        cls.package = b"#!/bin/sh\necho 9.0.0\n" * 4000
        with open(os.path.join(cls.folder, "pkg"), "wb") as f:
            f.write(cls.package)
        keygen = subprocess.run([KEYGEN, os.path.join(cls.folder, "k"), os.path.join(cls.folder, "k.pub")],
                                check=True, capture_output=True, text=True)
        cls.foreign_id = open(os.path.join(cls.folder, "k.pub")).readline().split()[-1]
        assert keygen.stdout
        sign = subprocess.run([SIGN, os.path.join(cls.folder, "k"), os.path.join(cls.folder, "pkg"), "9.0.0"],
                              check=True, capture_output=True, text=True)
        cls.manifest = {"version": "9.0.0", "notes": "Notes", "pub_date": "2026-12-01T10:00:00Z",
                        "platforms": {"linux-x86_64": {"signature": sign.stdout.strip(),
                                                       "url": cls.server.url + "/pkg"}}}
        cls.server.answers["/pkg"] = cls.package
        cls.sb = Sandbox(EXE, QUILLASTRO_TEST_UPDATER_ENDPOINT=cls.server.url + "/updates/latest.json",
                         QUILLASTRO_TEST_UPDATER_CA=os.path.join(cls.folder, "ca.pem"))
        cls.sb.start_with_webdriver()

    @classmethod
    def tearDownClass(cls):
        cls.sb.close()
        cls.server.close()
        subprocess.run(["rm", "-rf", cls.folder])

    def serve_manifest(self, manifest):
        self.server.answers["/updates/latest.json"] = json.dumps(manifest).encode()
        self.server.requests.clear()

    def test_check_answers_none_when_current(self):
        self.serve_manifest(dict(self.manifest, version="3.2.15"))
        self.assertEqual(self.sb.invoke("plugin:updater|check"), {"ok": None})
        self.assertEqual(self.server.requests, ["/updates/latest.json"])

    def test_check_then_refused_download(self):
        self.serve_manifest(self.manifest)
        answer = self.sb.invoke("plugin:updater|check")
        self.assertIn("ok", answer, answer)
        update = answer["ok"]
        self.assertIsInstance(update["rid"], int)
        self.assertEqual({k: v for k, v in update.items() if k != "rid"},
                         {"currentVersion": "3.2.15", "version": "9.0.0", "date": "2026-12-01T10:00:00Z",
                          "body": "Notes", "rawJson": self.manifest})

        self.sb.listen("updater://download-progress", "progress")
        self.assertEqual(self.sb.invoke("plugin:updater|download", {"rid": update["rid"]}),
                         {"err": f"the update is signed with key {self.foreign_id}, "
                                 f"not with the updater's key {SHIPPED_KEY_ID}"})
        events = wait_for(lambda: (lambda e: e if e and e[-1]["event"] == "Finished" else None)(
            self.sb.script("return window.progress")), 5)
        self.assertTrue(events)
        self.assertEqual(events[0], {"rid": update["rid"], "event": "Started",
                                     "data": {"contentLength": len(self.package)}})
        chunks = [e["data"]["chunkLength"] for e in events if e["event"] == "Progress"]
        self.assertEqual(sum(chunks), len(self.package))
        self.assertEqual(self.server.requests, ["/updates/latest.json", "/pkg"])
        cache = self.sb.path("cache", "com.quillastro.app", "updates")
        self.assertEqual(os.listdir(cache), [])

        self.assertEqual(self.sb.invoke("plugin:updater|install", {"rid": update["rid"]}),
                         {"err": "the update has not been downloaded"})
        self.assertEqual(self.sb.invoke("plugin:updater|install", {"rid": 999999}),
                         {"err": "no update with the resource id 999999"})


if __name__ == "__main__":
    unittest.main()
