// The command dispatcher and the provider-key commands over the real
// credential store.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"

namespace qa::test {
namespace {

using commands::dispatch_command;
using nlohmann::json;

// A provider id of its own per test run, so no test sees another's key.
std::string provider(const std::string& name) { return "test-" + name + "-" + std::to_string(::getpid()); }

// One dispatched command with the result it must give. `answer` is matched against the dumped JSON
// on success and against the bare error text on failure, so a string answer carries its JSON
// quotes and an error does not.
struct Call {
  std::string name;
  json args;
  bool ok;
  std::string answer;  // the JSON answer, or the error text
};

// The calls run in order against one store, so each row sees what the rows before it saved or
// cleared. EXPECT instead of ASSERT lets the later rows, among them those that clear the key,
// still run after a mismatch.
void run(const std::vector<Call>& calls) {
  for (const auto& c : calls) {
    // All rows fail on the same two lines below, so the trace is what tells which call went wrong.
    SCOPED_TRACE(c.name + " " + c.args.dump());
    auto r = dispatch_command(c.name, c.args);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, c.answer);
  }
}

TEST(Dispatch, ProviderKeysRoundTripAndEmptySavesAndClearsAnswerNull) {
  const std::string p = provider("roundtrip");
  // The outer spaces and the non-ASCII letter must come back unchanged; trimming or re-encoding
  // would show in the first load after the save.
  const std::string key = "  sk-test é 123  ";
  // The unknown `extra` argument is ignored, a second save replaces the first, and clearing twice
  // succeeds. The last clear leaves no entry behind in the store.
  run({
      {"api_key_load", {{"provider", p}}, true, "null"},
      {"api_key_save", {{"provider", p}, {"key", key}}, true, "null"},
      {"api_key_load", {{"provider", p}}, true, json(key).dump()},
      {"api_key_save", {{"provider", p}, {"key", "replaced"}, {"extra", 1}}, true, "null"},
      {"api_key_load", {{"provider", p}}, true, "\"replaced\""},
      {"api_key_save", {{"provider", p}, {"key", ""}}, true, "null"},  // empty deletes
      {"api_key_load", {{"provider", p}}, true, "null"},
      {"api_key_save", {{"provider", p}, {"key", ""}}, true, "null"},  // nothing stored
      {"api_key_save", {{"provider", p}, {"key", "again"}}, true, "null"},
      {"api_key_clear", {{"provider", p}}, true, "null"},
      {"api_key_clear", {{"provider", p}}, true, "null"},
      {"api_key_load", {{"provider", p}}, true, "null"},
  });
}

// The loads of `p` after the refused saves answer null, which shows that nothing was written. An
// empty object lacks both keys and the error names `provider`, so that argument is read before
// `key`.
TEST(Dispatch, ArgumentErrorsStopTheCallAndStoreNothing) {
  const std::string p = provider("args");
  run({
      {"api_key_save",
       {{"provider", p}},
       false,
       "invalid args `key` for command `api_key_save`: command api_key_save missing required key key"},
      {"api_key_load", {{"provider", p}}, true, "null"},
      {"api_key_save", json::object(), false,
       "invalid args `provider` for command `api_key_save`: command api_key_save missing required key provider"},
      {"api_key_save",
       {{"key", "k"}},
       false,
       "invalid args `provider` for command `api_key_save`: command api_key_save missing required key provider"},
      {"api_key_load",
       {{"provider", 42}},
       false,
       "invalid args `provider` for command `api_key_load`: [json.exception.type_error.302] type must be string, "
       "but is number"},
      {"api_key_save",
       {{"provider", p}, {"key", nullptr}},
       false,
       "invalid args `key` for command `api_key_save`: [json.exception.type_error.302] type must be string, but is "
       "null"},
      {"api_key_clear", json::binary({1, 2}), false,
       "invalid args `provider` for command `api_key_clear`: command api_key_clear expected a value for key "
       "provider but the IPC call used a bytes payload"},
      {"api_key_load", {{"provider", p}}, true, "null"},
  });
}

// The save command takes its key as a JSON string, so the bad value is written straight through
// libsecret.
TEST(Dispatch, AStoredValueThatIsNotTextIsAnError) {
  // The entry is tied to what api_key_load looks up by its `service` and `user` attributes, not by
  // this schema's own name. The entry with a null name ends the attribute list.
  static const SecretSchema raw = {"qa.test.Raw",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  const std::string p = provider("raw");
  // The bytes decide, not the label: a value marked text/plain must be refused just like one
  // marked as binary.
  for (const char* content_type : {"text/plain", "application/octet-stream"}) {
    SCOPED_TRACE(content_type);
    // The byte 0xFF never occurs in UTF-8. The length 2 counts `k` and that byte, without the
    // literal's closing NUL.
    SecretValue* v = secret_value_new("k\xff", 2, content_type);
    ASSERT_TRUE(secret_password_store_binary_sync(&raw, SECRET_COLLECTION_DEFAULT, "raw", v, nullptr, nullptr,
                                                  "service", "Quillastro-ApiKeys", "user", p.c_str(), nullptr));
    secret_value_unref(v);
    auto r = dispatch_command("api_key_load", {{"provider", p}});
    // A strict dump throws on invalid UTF-8, so the failure message replaces bad bytes to stay
    // printable should the load wrongly succeed.
    EXPECT_FALSE(r.ok) << r.value.dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(r.error, "the stored secret is not valid UTF-8 text");
    // Clearing must work even for a value that cannot be read as text, and it gives the second
    // content type a fresh start.
    EXPECT_TRUE(dispatch_command("api_key_clear", {{"provider", p}}).ok);
  }
}

// Neither case nor blanks are normalised. The error repeats the name as given, so the trailing
// space shows as two spaces before "not found", and so does the empty name.
TEST(Dispatch, NamesAreComparedExactly) {
  run({
      {"API_KEY_LOAD", {{"provider", "openai"}}, false, "Command API_KEY_LOAD not found"},
      {"api_key_load ", {{"provider", "openai"}}, false, "Command api_key_load  not found"},
      {"", json::object(), false, "Command  not found"},
  });
  // The vectors are compared element by element, so the order of the names is fixed here as well
  // as the set.
  auto names = commands::own_command_names();
  EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()),
            (std::vector<std::string_view>{"api_key_save", "api_key_load", "api_key_clear", "get_backend_log_paths",
                                           "prepare_shutdown", "prepare_for_update", "retry_backend"}));
}

TEST(Dispatch, ANulIsRefusedAndNoNeighbourEntryChanges) {
  using namespace std::string_literals;
  // The `s` literals used below keep the bytes after a NUL; a plain literal converted to
  // std::string would end there and the refusal would not be exercised.
  const std::string p = provider("nul");
  const std::string name_error = "the credential name holds a NUL character";
  const std::string key_error = "the secret holds a NUL character";
  // Loading `p` after the refused calls shows that its own key is untouched. The key starting with
  // a NUL matters most: cut there it would be empty, and saving an empty key deletes the entry.
  run({
      {"api_key_save", {{"provider", p}, {"key", "sk-mine"}}, true, "null"},
      // Once cut at the NUL these named p's own entry.
      {"api_key_save", {{"provider", p + "\0x"s}, {"key", "sk-other"}}, false, name_error},
      {"api_key_clear", {{"provider", p + "\0x"s}}, false, name_error},
      {"api_key_load", {{"provider", p + "\0x"s}}, false, name_error},
      {"api_key_load", {{"provider", p}}, true, "\"sk-mine\""},
      // Once stored cut ("sk-ab") or lost while answering success.
      {"api_key_save", {{"provider", p}, {"key", "sk-ab\0cd"s}}, false, key_error},
      {"api_key_save", {{"provider", p}, {"key", "\0sk-ab"s}}, false, key_error},
      {"api_key_load", {{"provider", p}}, true, "\"sk-mine\""},
      {"api_key_clear", {{"provider", p}}, true, "null"},
  });
}

TEST(Dispatch, HousekeepingCommandsAnswer) {
  platform::AppFolders app;
  // The folder does not exist, yet the answer holds all paths and a null error: the command names
  // the files without needing them on disk.
  app.log = "/nonexistent/logs";
  auto paths = dispatch_command("get_backend_log_paths", json::object(), app);
  ASSERT_TRUE(paths.ok);
  // Comparing the dumped text also fixes the order of the keys, which is not alphabetical.
  EXPECT_EQ(paths.value.dump(),
            "{\"logDir\":\"/nonexistent/logs\",\"backendPythonLog\":\"/nonexistent/logs/backend-python.log\","
            "\"stderrStatusLog\":\"/nonexistent/logs/backend-stderr-status.log\",\"startupLog\":"
            "\"/nonexistent/logs/quillastro-startup.log\",\"error\":null}");
  auto stop = dispatch_command("prepare_shutdown", json::object());
  EXPECT_TRUE(stop.ok);
  EXPECT_TRUE(stop.value.is_null());
}

// Run by the next test in a fresh process: prints the loaded answer.
TEST(Dispatch, ChildLoadsAKey) {
  // In a normal run the variable is unset and the test skips itself; the parent sets it together
  // with QA_LOAD_OUT.
  const char* p = std::getenv("QA_LOAD_PROVIDER");
  if (!p) GTEST_SKIP() << "only run as the child of KeySurvivesANewProcess";
  auto r = dispatch_command("api_key_load", {{"provider", p}});
  // The answer goes to a file because gtest writes its own report to standard output. The
  // temporary stream is closed at the end of the statement, before the process exits.
  std::ofstream(std::getenv("QA_LOAD_OUT")) << (r.ok ? r.value.dump() : "error: " + r.error);
}

// The child execs the test binary anew instead of just forking, so a key held only in the parent's
// memory could not answer the load.
TEST(Dispatch, KeySurvivesANewProcess) {
  const std::string p = provider("persist");
  ASSERT_TRUE(dispatch_command("api_key_save", {{"provider", p}, {"key", " persisted "}}).ok);
  const std::string out = "/tmp/qa-load-" + std::to_string(::getpid());
  pid_t child = ::fork();
  // `/proc/self/exe` is the running binary. `_exit(127)` is reached only if the exec fails; it
  // ends the copy without running the parent's exit handlers or the remaining tests, and the
  // status check then fails.
  if (child == 0) {
    ::setenv("QA_LOAD_PROVIDER", p.c_str(), 1);
    ::setenv("QA_LOAD_OUT", out.c_str(), 1);
    ::execl("/proc/self/exe", "commands_tests", "--gtest_filter=Dispatch.ChildLoadsAKey", nullptr);
    ::_exit(127);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(child, &st, 0), child);
  // A zero status only says that the child ran. A failed load exits with zero too, since its error
  // text goes to the file, so the comparison of the contents decides.
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::stringstream ss;
  ss << std::ifstream(out).rdbuf();
  std::remove(out.c_str());
  EXPECT_EQ(ss.str(), "\" persisted \"");
  EXPECT_TRUE(dispatch_command("api_key_clear", {{"provider", p}}).ok);
}

}  // namespace
}  // namespace qa::test
