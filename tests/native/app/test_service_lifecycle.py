"""With the project's service folder beside it, the program starts the
service, writes its reports, the page turns ready, and closing the window
ends the program with 0 and the service with it."""
import os
import signal
import stat
import sys
import unittest

from harness import SERVICE_PORT, Sandbox, alive, descendants, http_get, port_listeners, program_pids, read_text, wait_for

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]
HEALTH = f"http://127.0.0.1:{SERVICE_PORT}/health"


class ServiceLifecycle(unittest.TestCase):
    def test_service_runs_with_the_window_and_ends_with_it(self):
        # An earlier window test's service ends after its program was killed, not with it to the instant.
        wait_for(lambda: not port_listeners(SERVICE_PORT)[0], 10, 0.1)
        self.assertEqual(port_listeners(SERVICE_PORT)[0], set(), "port 8000 taken before the start")
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.link_project_service()
        sb.start_with_webdriver()
        (program,) = program_pids(sb.exe)

        health = wait_for(lambda: http_get(HEALTH), 90, 0.2)
        self.assertEqual(health, (200, b'{"status":"ok"}'), sb.stderr())
        children = descendants(program)
        service = [p for p in children if "uvicorn" in (read_text(f"/proc/{p}/cmdline") or "")]
        self.assertEqual(len(service), 1, "the service is not one child of the program")
        # Whatever happens below, no service outlives the test.
        self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in service if alive(p)])
        self.assertEqual(port_listeners(SERVICE_PORT)[1], set(service))

        logs = sb.log_dir()
        report = read_text(os.path.join(logs, "quillastro-startup.log"))
        self.assertIn("dossier_backend_resolu: " + sb.path("bin", "backend") + "\n", report)
        status = read_text(os.path.join(logs, "backend-stderr-status.log"))
        self.assertIn("statut: OK", status)
        # The service's own standard error lands in its log.
        self.assertIn("Application startup complete", read_text(os.path.join(logs, "backend-python.log")))
        self.assertIsNone(read_text(os.path.join(logs, "backend-watchdog.log")))

        # What the program keeps about the user's debates is the user's alone.
        local = sb.path("data", "com.quillastro.app")
        folders = [local, logs, os.path.join(local, "webview"), os.path.join(local, "data"),
                   sb.path("cache", "com.quillastro.app")]
        self.assertEqual({f: stat.S_IMODE(os.stat(f).st_mode) for f in folders}, {f: 0o700 for f in folders})
        files = {f: stat.S_IMODE(os.stat(os.path.join(logs, f)).st_mode) for f in os.listdir(logs)}
        self.assertEqual(files, {f: 0o600 for f in files})
        self.assertGreaterEqual(len(files), 3, files)

        state = lambda: sb.script(
            "const s = document.querySelector('[data-testid=service-status]'); return s && s.dataset.serviceState")
        self.assertTrue(wait_for(lambda: state() == "ready", 30, 0.2), f"page state: {state()}")

        self.assertEqual(sb.close_main_window(), 0, sb.stderr())
        # The program waits for the service; the web engine's helpers leave on their own.
        self.assertEqual([p for p in service if alive(p)], [])
        self.assertEqual(port_listeners(SERVICE_PORT)[0], set())
        left = lambda: [p for p in children if alive(p)]
        wait_for(lambda: not left(), 5)
        self.assertEqual(left(), [], "children left behind")
        self.assertIsNone(http_get(HEALTH))
        self.assertEqual(program_pids(sb.exe), [])


if __name__ == "__main__":
    unittest.main()
