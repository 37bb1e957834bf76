// Single-instance channel, URL-scheme registration and port listeners on Linux.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/folders.hpp"
#include "platform/port.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_scheme.hpp"

using namespace qa::platform;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder under /tmp and deletes it with all its contents at the end of the scope. Do
// not copy it: the copy's destructor would remove the folder while the other still uses it.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qa-plat.XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A missing file reads as an empty string, so a test that expects contents fails in its
// comparison.
std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

TEST(Handover, RoundTripsAnyBytes) {
  // An empty folder with no arguments, an empty argument between others, a byte that is not UTF-8
  // and a newline must all survive, so the encoding may not treat any of them as a separator or an
  // end.
  for (const Handover& h :
       {Handover{"/w", {"/bin/q"}}, Handover{"", {}}, Handover{"/a b", {"/bin/q", "", "x\xff\n", "quillastro://y"}}}) {
    Handover back;
    ASSERT_TRUE(decode_handover(encode_handover(h), back));
    EXPECT_EQ(back.cwd, h.cwd);
    EXPECT_EQ(back.args, h.args);
  }
  Handover out;
  EXPECT_FALSE(decode_handover("", out));
  // The explicit length keeps the NUL and the `b`; without it the string would be just "a".
  EXPECT_FALSE(decode_handover(std::string("a\0b", 3), out));
}

namespace {

// The first instance of `app_id` in a private runtime folder of its own,
// collecting what later launches hand over.
struct FirstInstance {
  // Declared first and so destroyed last: the folder goes away only after the claim that lives in
  // it.
  TempDir dir;
  InstanceClaim claim;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Handover> got;

  explicit FirstInstance(const char* app_id) {
    // The folder must be open to its owner alone, or the claim would pass it over for a fallback
    // folder.
    fs::permissions(dir.path, fs::perms::owner_all);
    // Has to be set before the claim, which takes its folder from this variable.
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    claim = claim_single_instance(app_id, {"/w", {"/bin/q"}});
    // A constructor cannot use ASSERT, so a failed claim is left for the test to report through
    // `claim.error`.
    if (!claim.guard) return;
    // The mutex guards `got` between this callback and the waiting test, as the two may run on
    // different threads.
    claim.guard->listen([this](Handover h) {
      std::lock_guard lock(m);
      got.push_back(std::move(h));
      cv.notify_all();
    });
  }
  // The predicate covers a handover that arrived before the wait began as well as spurious
  // wakeups. After five seconds the answer is nullopt, so a lost handover fails the test instead
  // of hanging it.
  std::optional<Handover> first_handover() {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got.empty(); })) return std::nullopt;
    return got[0];
  }
};

}  // namespace

TEST(SingleInstance, SecondClaimHandsOverToTheFirst) {
  FirstInstance first("qa.test");
  ASSERT_TRUE(first.claim.guard) << first.claim.error;

  // The second launch is played by the same process: what tells the two apart is the claim that is
  // already held. It gets no guard, and its folder and arguments must arrive at the first.
  auto second = claim_single_instance("qa.test", {"/elsewhere", {"/bin/q", "quillastro://x"}});
  EXPECT_TRUE(second.handed_over) << second.error;
  EXPECT_FALSE(second.guard);
  auto got = first.first_handover();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cwd, "/elsewhere");
  EXPECT_EQ(got->args, (std::vector<std::string>{"/bin/q", "quillastro://x"}));
  // Once released, the next launch is the first again.
  first.claim.guard->release();
  auto third = claim_single_instance("qa.test", {"/w", {"/bin/q"}});
  EXPECT_TRUE(third.guard) << third.error;
}

TEST(SingleInstance, RefusesARuntimeFolderOthersCanEnter) {
  TempDir dir;
  fs::permissions(dir.path, fs::perms::all);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  // Points the fallback at the same open folder, so the test can see where the socket ends up.
  setenv("TMPDIR", dir.path.c_str(), 1);
  auto claim = claim_single_instance("qa.test2", {"/w", {"/bin/q"}});
  ASSERT_TRUE(claim.guard) << claim.error;
  // It fell back to a private folder of its own.
  EXPECT_FALSE(fs::exists(dir.path / "qa.test2.sock"));
  // The user id in the folder name keeps the fallback folders of different users apart.
  EXPECT_TRUE(fs::exists(dir.path / ("qa.test2-" + std::to_string(getuid())) / "qa.test2.sock"));
  // The folder is deleted at the end of this test, so later tests must not find TMPDIR still
  // naming it.
  unsetenv("TMPDIR");
}

TEST(UrlScheme, ExecArgumentsAreQuoted) {
  EXPECT_EQ(exec_quote("/opt/q/quillastro"), "/opt/q/quillastro");
  EXPECT_EQ(exec_quote("/opt/my apps/q"), "\"/opt/my apps/q\"");
  // Two layers of escaping add up. Inside quotes a backslash goes before `"`, `$`, a backquote and
  // a backslash; then the desktop file's string rules double every backslash. So `"` gets two
  // backslashes in front and one backslash becomes four. `%` starts a field code in Exec and is
  // doubled to stay literal.
  EXPECT_EQ(exec_quote("/a\"$`\\b%"), R"("/a\\"\\$\\`\\\\b%%")");
}

TEST(UrlScheme, DefaultHandlerEntryKeepsEverythingElse) {
  const char* mime = "x-scheme-handler/quillastro";
  // The cases in order: an empty file gets the section, a file without the section gets it
  // appended after a blank line, an old entry is replaced where it is even with blanks around its
  // `=`, and a section without the entry gets it as its last line, before the next header.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "[Default Applications]\nx-scheme-handler/quillastro=q.desktop;\n"},
      {"[Added Associations]\na=b;\n",
       "[Added Associations]\na=b;\n\n[Default Applications]\nx-scheme-handler/quillastro=q.desktop;\n"},
      {"# c\n[Default Applications]\nx=y;\nx-scheme-handler/quillastro = old;\n[Other]\nz=1\n",
       "# c\n[Default Applications]\nx=y;\nx-scheme-handler/quillastro=q.desktop;\n[Other]\nz=1\n"},
      {"[Default Applications]\nx=y;\n[Other]\nz=1\n",
       "[Default Applications]\nx=y;\nx-scheme-handler/quillastro=q.desktop;\n[Other]\nz=1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_default_handler(c.in, mime, "q.desktop"), c.out) << c.in;
}

TEST(UrlScheme, RegistersForTheUserAndReportsFailures) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  SchemeRegistration reg{"quillastro", "com.quillastro.app", "Quillastro", "/opt/my apps/quillastro"};
  // nullopt means success; a failure comes back as text.
  ASSERT_EQ(register_url_scheme(reg), std::nullopt);
  ASSERT_EQ(register_url_scheme(reg), std::nullopt);  // every start: same result
  auto entry = slurp(dir.path / "data/applications/com.quillastro.app.url-quillastro.desktop");
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/quillastro\" %u\n"), std::string::npos);
  // The whole file is compared, so a second registration that added the line again would show.
  EXPECT_EQ(slurp(dir.path / "config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/quillastro=com.quillastro.app.url-quillastro.desktop;\n");

  // A plain file sits where a parent folder is needed, so creating the data folder fails with
  // ENOTDIR, which is 20 on Linux.
  std::ofstream(dir.path / "file") << "x";
  setenv("XDG_DATA_HOME", (dir.path / "file/data").c_str(), 1);
  EXPECT_EQ(register_url_scheme(reg), "Not a directory (os error 20)");
}

TEST(SingleInstance, ALargeArgumentListIsStillHandedOver) {
  FirstInstance first("qa.test3");
  ASSERT_TRUE(first.claim.guard) << first.claim.error;
  // More than 1 MiB, as a launch from a file manager with many files makes;
  // once dropped, so that the second launch opened a second window.
  std::vector<std::string> args{"/bin/q"};
  // 48 arguments of 102400 bytes are 4915200 bytes, about 4.7 MiB. The letter changes from one
  // argument to the next, so a swapped or misplaced piece shows in the comparison.
  for (int i = 0; i < 48; ++i) args.push_back(std::string(100 * 1024, static_cast<char>('a' + i % 26)));
  auto second = claim_single_instance("qa.test3", {"/elsewhere", args});
  EXPECT_TRUE(second.handed_over) << second.error;
  EXPECT_FALSE(second.guard);
  auto got = first.first_handover();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, args);
}

TEST(UrlScheme, ControlCharactersInThePathStayInsideOneExecArgument) {
  // The line break becomes the two characters `\n`; left raw it would end the Exec line in the
  // middle of the path.
  EXPECT_EQ(exec_quote("/opt/a\nb/q"), R"("/opt/a\nb/q")");
  EXPECT_EQ(exec_quote("/opt/a\tb\r"), R"("/opt/a\tb\r")");
  // The part after the line break looks like a key of its own. Written raw, it would give the file
  // a second Exec line, and the count below would be 2.
  SchemeRegistration reg{"quillastro", "com.quillastro.app", "Quillastro", "/opt/a\nExec=/bin/evil/q"};
  const std::string entry = handler_desktop_entry(reg);
  std::istringstream lines(entry);
  int exec_lines = 0;
  for (std::string line; std::getline(lines, line);) exec_lines += line.starts_with("Exec=");
  EXPECT_EQ(exec_lines, 1) << entry;
  EXPECT_NE(entry.find(R"(Exec="/opt/a\nExec=/bin/evil/q" %u)"
                       "\n"),
            std::string::npos)
      << entry;
}

TEST(UrlScheme, WritesThroughALinkedMimeappsList) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  fs::create_directories(dir.path / "config");
  fs::create_directories(dir.path / "dotfiles");
  std::ofstream(dir.path / "dotfiles/mimeapps.list") << "[Added Associations]\na=b;\n";
  // A relative target counts from the folder of the link, not from the working directory, so the
  // code has to resolve it against `config`.
  fs::create_symlink("../dotfiles/mimeapps.list", dir.path / "config/mimeapps.list");
  SchemeRegistration reg{"quillastro", "com.quillastro.app", "Quillastro", "/opt/q"};
  ASSERT_EQ(register_url_scheme(reg), std::nullopt);
  // Renaming a new file over the link would put a plain file in its place and leave the linked one
  // unchanged; the link and the contents of its target are therefore both checked.
  EXPECT_TRUE(fs::is_symlink(dir.path / "config/mimeapps.list"));
  EXPECT_EQ(slurp(dir.path / "dotfiles/mimeapps.list"),
            "[Added Associations]\na=b;\n\n[Default Applications]\n"
            "x-scheme-handler/quillastro=com.quillastro.app.url-quillastro.desktop;\n");
  EXPECT_FALSE(fs::exists(dir.path / "config/mimeapps.list.tmp"));

  // A link whose target does not exist yet gets its target written.
  fs::remove(dir.path / "config/mimeapps.list");
  // This link is absolute, where the first one was relative, so both forms are covered.
  fs::create_symlink(dir.path / "dotfiles/new.list", dir.path / "config/mimeapps.list");
  ASSERT_EQ(register_url_scheme(reg), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir.path / "config/mimeapps.list"));
  EXPECT_EQ(slurp(dir.path / "dotfiles/new.list"),
            "[Default Applications]\nx-scheme-handler/quillastro=com.quillastro.app.url-quillastro.desktop;\n");
}

namespace {
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
  // bits.
  return st.st_mode & 07777;
}
}  // namespace

TEST(UrlScheme, ARewrittenMimeappsListKeepsItsMode) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  fs::create_directories(dir.path / "config");
  // With a known umask a newly created file gets at most 0644, so 0600 and 0640 can only come out
  // right if the old mode is carried over.
  const mode_t umask_before = ::umask(022);
  for (mode_t mode : {0600, 0640, 0644}) {
    // Reopening truncates the file but keeps its mode from the last round, so the chmod after it
    // sets the mode for this one.
    std::ofstream(dir.path / "config/mimeapps.list") << "[Added Associations]\na=b;\n";
    ::chmod((dir.path / "config/mimeapps.list").c_str(), mode);
    SchemeRegistration reg{"quillastro", "com.quillastro.app", "Quillastro", "/opt/q"};
    ASSERT_EQ(register_url_scheme(reg), std::nullopt);
    EXPECT_NE(slurp(dir.path / "config/mimeapps.list").find("x-scheme-handler/quillastro="), std::string::npos);
    EXPECT_EQ(mode_of(dir.path / "config/mimeapps.list"), mode);
  }
  ::umask(umask_before);
}

TEST(Folders, PrivateFoldersAreCreatedAndTightenedForTheUserAlone) {
  TempDir dir;
  // Under 022 a plain mkdir with 0777 would give 0755, so the 0700 expected below has to be asked
  // for.
  const mode_t umask_before = ::umask(022);
  // Missing parents too; an existing folder is tightened, a file is no folder.
  EXPECT_EQ(create_private_folder(dir.path / "a/b/c"), 0);
  // The parents made on the way must be private too, not just the last folder.
  for (const char* p : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir.path / p), 0700u) << p;
  fs::create_directory(dir.path / "open");
  ::chmod((dir.path / "open").c_str(), 0755);
  EXPECT_EQ(create_private_folder(dir.path / "open"), 0);
  EXPECT_EQ(mode_of(dir.path / "open"), 0700u);
  std::ofstream(dir.path / "file") << "x";
  // The result is an errno value, with 0 for success.
  EXPECT_EQ(create_private_folder(dir.path / "file"), ENOTDIR);
  EXPECT_EQ(create_private_folder(dir.path / "file/below"), ENOTDIR);
  ::umask(umask_before);
}

TEST(PortListeners, ListeningSocketsOfAnyUserAreReadWithTheirOwner) {
  // Two listeners on 8000 (0x1F40), one of them another user's, a connected
  // socket on 8000 and a listener on 8001.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F40 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1 0 100 0\n"
      "   1: 00000000:1F40 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 222 1 0 100 0\n"
      "   2: 0100007F:1F40 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 333 1 0 20 4\n"
      "   3: 0100007F:1F41 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 444 1 0 100 0\n"
      "   4: garbage\n";
  // The port is the hexadecimal part after the colon: 1F40 is 4096 + 3840 + 64 = 8000. State 0A
  // means listening and 01 connected, so rows 0 and 1 match, row 2 fails on its state and row 3 on
  // its port. The heading and the broken row are passed over without an error.
  auto found = parse_listen_table(table, 8000);
  ASSERT_EQ(found.size(), 2u);
  // Results keep the order of the table, and each owner is the numeric uid of its row.
  EXPECT_EQ(found[0].uid, 0u);
  EXPECT_EQ(found[0].inode, 111u);
  EXPECT_EQ(found[1].uid, 65534u);
  EXPECT_EQ(found[1].inode, 222u);
  EXPECT_TRUE(parse_listen_table(table, 9000).empty());
  EXPECT_EQ(user_name(0), "root");
}
