"""Trust between the window and its service: another user's listener on port
8000 gets nothing and is named; the user's own listener there survives the
start and the service comes once it leaves; the service ends with the program
however the program ends; a relaunched service is verified before the next key
reaches it."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

from harness import (SERVICE_PORT, Sandbox, alive, descendants, http_get, port_listeners, program_pids, read_text,
                     wait_for)

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
HEALTH = f"http://127.0.0.1:{SERVICE_PORT}/health"
KEY = "sk-trust-5f0c2a9e71d34b68"
NOBODY = 65534
# Provider calls of the service stay on this machine (nothing listens there).
NO_PROVIDER = {"QUILLASTRO_PROVIDER_BASE_URL_OPENAI": "http://127.0.0.1:9"}

# A stranger that answers everything as the service would, CORS included, and
# prints every request it gets.
STRANGER = r"""
import http.server, json
class H(http.server.BaseHTTPRequestHandler):
    def any(self):
        n = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(n).decode("utf-8", "replace") if n else ""
        print(json.dumps({"method": self.command, "path": self.path, "headers": dict(self.headers), "body": body}),
              flush=True)
        origin = self.headers.get("Origin") or "*"
        if self.command == "OPTIONS":
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", origin)
            self.send_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS")
            self.send_header("Access-Control-Allow-Headers", self.headers.get("Access-Control-Request-Headers") or "*")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = json.dumps({"status": "ok", "proof": "0" * 64, "strategies": [], "models": ["gpt-4o"]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Access-Control-Allow-Origin", origin)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    do_GET = do_POST = do_DELETE = do_OPTIONS = any
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", 8000), H).serve_forever()
"""

SERVICE_STATE = "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState"

# Records every fetch of the page: its address, whether it carried the
# secret, whether its body held the key.
RECORD_FETCHES = """
window.__seen = [];
const needle = arguments[0];
const plain = window.fetch;
window.fetch = (input, init) => {
  const headers = (init && init.headers) || {};
  window.__seen.push({url: String(input), auth: !!headers.Authorization,
                      key: !!(init && init.body && String(init.body).includes(needle))});
  return plain(input, init);
};
"""


def service_children(program):
    return [p for p in descendants(program) if "uvicorn" in (read_text(f"/proc/{p}/cmdline") or "")]


class ServiceTrust(unittest.TestCase):
    def setUp(self):
        # The previous test's service ends after its program was killed, not with it to the instant.
        wait_for(lambda: not port_listeners(SERVICE_PORT)[0], 10, 0.1)
        self.assertEqual(port_listeners(SERVICE_PORT)[0], set(), "port 8000 taken before the start")

    def start(self, **env):
        sb = Sandbox(EXE, **NO_PROVIDER, **env)
        self.addCleanup(sb.close)
        sb.link_project_service()
        return sb

    def open_with_stored_key(self, sb):
        """Opens the window with a stored key that the page loads and sends with its model sync."""
        sb.start_with_webdriver()
        self.assertEqual(sb.invoke("api_key_save", {"provider": "openai", "key": KEY}), {"ok": None})
        # The keyring outlives the sandbox: the next test must not find the key.
        self.addCleanup(sb.invoke, "api_key_clear", {"provider": "openai"})
        sb.reload()

    def test_another_users_listener_gets_nothing_and_is_named(self):
        stranger = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", sys.executable, "-c", STRANGER],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, cwd="/")
        self.addCleanup(lambda: stranger.poll() is None and stranger.kill())
        self.assertTrue(wait_for(lambda: http_get(HEALTH), 10), "the stranger did not start")

        sb = self.start()
        self.open_with_stored_key(sb)
        secret = sb.script("return window.__QUILLASTRO_BRIDGE__.serviceSecret()")
        self.assertRegex(secret, "^[0-9a-f]{64}$")

        self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "foreign", 30), sb.script(SERVICE_STATE))
        text = sb.script("return document.querySelector('[data-testid=service-status]').textContent")
        self.assertEqual(text, "Un autre programme utilise le port 8000")
        # Long enough for the start-up sync and several health probes.
        time.sleep(8)
        self.assertEqual(sb.script(SERVICE_STATE), "foreign")

        stranger.kill()
        seen = [json.loads(line) for line in stranger.communicate()[0].splitlines()]
        self.assertTrue(seen, "the page never probed the port")
        for request in seen:
            self.assertEqual(request["method"], "GET", request)
            self.assertRegex(request["path"], "^/health(\\?nonce=[0-9a-f]{64})?$")
            self.assertNotIn(KEY, json.dumps(request))
            self.assertNotIn(secret, json.dumps(request))

        owner = "uid=65534, nobody"
        report = read_text(os.path.join(sb.log_dir(), "quillastro-startup.log"))
        self.assertIn(f"port_8000_tenu_par_un_autre_utilisateur: {owner} — jamais traité comme le backend\n", report)
        self.assertIn(f"port 8000 tenu par un processus d'un autre utilisateur ({owner})",
                      read_text(os.path.join(sb.log_dir(), "backend-watchdog.log")))
        (program,) = program_pids(sb.exe)
        self.assertEqual(service_children(program), [], "a service was launched onto a taken port")

    def test_the_users_own_listener_survives_start_up_and_the_service_comes_once_it_leaves(self):
        for address in ("127.0.0.1", "0.0.0.0", "::"):
            with self.subTest(address=address):
                # The user's own web server, as the same user: never taken for the service, never ended.
                holder = subprocess.Popen([sys.executable, "-m", "http.server", "8000", "--bind", address],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/")
                self.addCleanup(lambda h=holder: h.poll() is None and h.kill())
                self.assertTrue(wait_for(lambda: http_get(HEALTH), 10), "the web server did not start")

                sb = self.start()
                sb.start_with_webdriver()
                self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "foreign", 30), sb.script(SERVICE_STATE))
                # Long enough for the supervisor to look at the port several times.
                time.sleep(6)
                # Nothing changes while the port is held, so nothing is drawn again (no spinner).
                self.assertEqual(sb.script("return document.getAnimations().map((a) => a.animationName)"), [])
                self.assertIsNone(holder.poll(), "the user's web server was ended")
                self.assertEqual(port_listeners(SERVICE_PORT)[1], {holder.pid})
                (program,) = program_pids(sb.exe)
                self.assertEqual(service_children(program), [], "a service was launched onto a taken port")
                self.assertIn(f"port 8000 tenu par un autre programme de cet utilisateur (pid={holder.pid}, ",
                              read_text(os.path.join(sb.log_dir(), "backend-watchdog.log")))
                self.assertIn(f"port_8000_tenu_par_un_autre_programme: pid={holder.pid}, ",
                              read_text(os.path.join(sb.log_dir(), "quillastro-startup.log")))

                # Once it leaves, the service is launched and the page finds it.
                holder.kill()
                holder.wait()
                self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "ready", 60, 0.2),
                                sb.script(SERVICE_STATE))
                self.assertEqual(len(service_children(program)), 1)
                self.assertEqual(sb.close_main_window(), 0, sb.stderr())
                sb.close()

    def test_the_service_ends_with_the_program_however_it_ends(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                sb = self.start()
                program = sb.spawn()
                self.assertTrue(wait_for(lambda: http_get(HEALTH), 90, 0.2), "the service did not start")
                service = service_children(program.pid)
                self.assertEqual(len(service), 1)
                os.kill(program.pid, sig)
                t0 = time.monotonic()
                self.assertTrue(wait_for(lambda: not port_listeners(SERVICE_PORT)[0], 3, 0.02),
                                "port 8000 still listened on 3 s after " + sig.name)
                self.assertLess(time.monotonic() - t0, 3)
                self.assertTrue(wait_for(lambda: not alive(service[0]), 3))
                code = program.wait(10)
                # The three ending signals run the close sequence, which ends with 0.
                self.assertEqual(code, -9 if sig == signal.SIGKILL else 0, program.stderr.read())
                sb.close()

    def test_a_relaunched_service_is_verified_before_the_next_key_reaches_it(self):
        sb = self.start()
        self.open_with_stored_key(sb)
        self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "ready", 90, 0.2), sb.script(SERVICE_STATE))
        # The real service holds the secret: without it, nothing but liveness.
        self.assertEqual(http_get(f"http://127.0.0.1:{SERVICE_PORT}/api/strategies")[0], 401)

        (program,) = program_pids(sb.exe)
        (first,) = service_children(program)
        sb.script(RECORD_FETCHES, KEY)
        os.kill(first, signal.SIGKILL)
        self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "down", 20, 0.1), sb.script(SERVICE_STATE))
        self.assertTrue(wait_for(lambda: sb.script(SERVICE_STATE) == "ready", 60, 0.2), sb.script(SERVICE_STATE))
        relaunched = service_children(program)
        self.assertEqual(len(relaunched), 1)
        self.assertNotEqual(relaunched[0], first)
        self.assertIn("backend relancé (pid=", read_text(os.path.join(sb.log_dir(), "backend-watchdog.log")))

        # The recovery runs the model sync, which sends the stored key.
        keyed = lambda: [i for i, r in enumerate(sb.script("return window.__seen")) if r["key"]]
        self.assertTrue(wait_for(keyed, 20, 0.2), sb.script("return window.__seen"))
        seen = sb.script("return window.__seen")
        first_key = keyed()[0]
        self.assertTrue(seen[first_key]["auth"])
        # Recorded from the crash on: the failure made the page prove the new
        # service before the key went out.
        self.assertTrue(any("/health?nonce=" in r["url"] for r in seen[:first_key]), seen)


if __name__ == "__main__":
    unittest.main()
