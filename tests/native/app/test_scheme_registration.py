"""The URL scheme is registered for the user at every start; when that is
impossible the program ends with 101, before any report or service."""
import os
import sys
import unittest

from harness import Sandbox, read_text

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]


class SchemeRegistration(unittest.TestCase):
    def test_unwritable_location_ends_with_101(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        blocker = sb.path("not-a-folder")
        open(blocker, "w").close()
        sb.env["XDG_DATA_HOME"] = os.path.join(blocker, "data")
        r = sb.run(timeout=60)
        self.assertEqual(r.returncode, 101, r.stderr)
        self.assertIn("Not a directory (os error 20)", r.stderr)
        # No start-up report, not even in the temporary folder.
        self.assertEqual(os.listdir(sb.path("tmp")), [])
        self.assertNotIn("Diagnostic de démarrage", r.stderr)

    def test_registration_names_this_executable(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        with open(sb.path("config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/html=browser.desktop;\nx-scheme-handler/quillastro=old.desktop;\n")
        sb.start_with_webdriver()
        entry = read_text(sb.path("data", "applications", "com.quillastro.app.url-quillastro.desktop"))
        self.assertIn(f"Exec={sb.exe} %u\n", entry)
        self.assertIn("MimeType=x-scheme-handler/quillastro;\n", entry)
        self.assertEqual(read_text(sb.path("config", "mimeapps.list")),
                         "[Default Applications]\ntext/html=browser.desktop;\n"
                         "x-scheme-handler/quillastro=com.quillastro.app.url-quillastro.desktop;\n")


if __name__ == "__main__":
    unittest.main()
