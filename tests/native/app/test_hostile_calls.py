"""Calls that once hung, crashed or did the wrong thing get exactly one answer
through the page's bridge: text with a lone surrogate, NUL characters in
provider keys and ids, a number too large for a resource id, values nested
200,000 levels deep."""
import os
import sys
import unittest

from harness import Sandbox, read_text

EXE = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ["QUILLASTRO_EXE"]

# Builds the arguments inside the page (WebDriver's own JSON cannot carry a
# lone surrogate) and answers {ok}, {err} or "no answer" after five seconds.
CALL = """
const done = arguments[arguments.length - 1];
const args = (0, eval)('(' + arguments[1] + ')');
const late = new Promise((ok) => setTimeout(() => ok('no answer'), 5000));
Promise.race([window.__QUILLASTRO_BRIDGE__.invoke(arguments[0], args)
  .then(v => ({ok: v === undefined ? null : v}), e => ({err: String(e)})), late]).then(done);
"""


class HostileCalls(unittest.TestCase):
    def test_every_call_gets_one_answer_and_no_neighbour_changes(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.start_with_webdriver()
        call = lambda command, args: sb.script(CALL, command, args, asynchronous=True)

        self.assertEqual(call("api_key_save", "{provider: 'openai', key: 'sk-mine'}"), {"ok": None})
        lone = call("api_key_save", "{provider: 'openai', key: 'sk-' + String.fromCharCode(0xd800)}")
        self.assertIn("err", lone)
        self.assertIn("invalid args for command `api_key_save`: text that is not well-formed Unicode", lone["err"])
        self.assertEqual(call("api_key_save", "{provider: 'openai', key: 'sk-ab\\u0000cd'}"),
                         {"err": "the secret holds a NUL character"})
        self.assertEqual(call("api_key_clear", "{provider: 'openai\\u0000x'}"),
                         {"err": "the credential name holds a NUL character"})
        self.assertEqual(call("api_key_load", "{provider: 'openai'}"), {"ok": "sk-mine"})
        self.assertEqual(call("plugin:resources|close", "{rid: 1e300}"),
                         {"err": "invalid args `rid` for command `close`: expected an integer from 0 to 4294967295, "
                                 "found 1e+300"})
        self.assertEqual(call("api_key_clear", "{provider: 'openai'}"), {"ok": None})

    def test_a_deeply_nested_message_leaves_the_program_alive(self):
        sb = Sandbox(EXE)
        self.addCleanup(sb.close)
        sb.start_with_webdriver()
        # Straight to the message channel, as any script of the page could:
        # unclosed and closed nesting, with a key that is not the run's.
        sb.script(
            "const post = (t) => window.webkit.messageHandlers.quillastro.postMessage(t);"
            "const deep = '['.repeat(200000);"
            "post(deep);"
            "post('{\"key\":\"0\",\"id\":1,\"cmd\":\"api_key_load\",\"args\":' + deep + ']'.repeat(200000) + '}');")
        # Through the bridge: one answer, an error (the page's own JSON writer
        # gives up before the core would).
        answer = sb.script(CALL, "api_key_load", "JSON.parse('['.repeat(200000) + ']'.repeat(200000))",
                           asynchronous=True)
        self.assertIn("err", answer)
        # Still alive, and answering the next call after those messages.
        self.assertEqual(sb.invoke("api_key_load", {"provider": "quillastro-test-none"}), {"ok": None})
        self.assertIsNone(read_text(sb.path("rc")), sb.stderr())


if __name__ == "__main__":
    unittest.main()
