// The updater against a loopback https server with a throw-away authority,
// and releases signed with throw-away keys by the signing tool.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;
using namespace qa::updater;
using qa::test::Answer;
using qa::test::HttpsServer;

namespace {

constexpr const char* kManifestPath = "/updates/latest.json";

// The status is what pclose() returns, a wait status and not an exit code: 0 means a clean exit
// with code 0, while exit code 1 shows up as 256 on Linux.
struct Shell {
  int status;
  std::string out;
};

// Runs a shell command with `input` as its standard input and collects its standard output. The
// input goes through a temporary file because popen() gives a pipe in one direction only. The
// redirection is appended to the end of the text, so in a list of commands it applies to the last
// one. Error output is captured only if the command itself says 2>&1.
Shell run(const std::string& cmd, const std::string& input = {}) {
  // The process id keeps test processes that run side by side from sharing the file. Calls within
  // one process reuse the name, so they must not overlap.
  std::string tmp = fs::temp_directory_path() / ("qa-upd-in-" + std::to_string(::getpid()));
  std::ofstream(tmp) << input;
  FILE* p = ::popen((cmd + " < '" + tmp + "'").c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  fs::remove(tmp);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return {status, out};
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the text is on file before the
// caller goes on. An existing file is truncated first.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string b64(const std::string& bytes) {
  // The length macro counts the terminating zero: 3 bytes need 5 characters here, and the resize
  // below cuts the result to the 4 real ones.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string unb64(const std::string& text) {
  // Decoded data is never longer than its base64 text, so the text's size is enough room. Newlines
  // are skipped as ignorable characters, and len then gives the real size.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\n", &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// Only text that ends in a newline counts as a line: "a\nb\nc" gives "a" and "b", and the "c" is
// dropped. For text that ends in a newline, join() restores it exactly.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

std::string join(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

// The error code keeps a missing folder from throwing: it gives an empty list, so a check that the
// cache holds nothing also passes when the cache was never created. Sorting is needed because
// directory order is unspecified.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A signing key made for the tests, with the forms of it that the settings and the expected error
// messages need.
struct Key {
  fs::path secret;
  std::string pubkey;  // the updater's setting
  std::string id;      // 16 hex digits
};

}  // namespace

// Certificates and signing keys are made once and shared by all tests, as they take several tool
// runs. Each test gets its own server and its own work folder, so answers, recorded requests, the
// program and the cache do not carry over.
class Updater : public ::testing::Test {
 protected:
  static inline fs::path suite_;
  static inline Key ours_, foreign_;

  static void SetUpTestSuite() {
    // sodium_init() returns 1 when the library is already initialised, so only a negative value is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    char tmpl[] = "/tmp/qa-updater.XXXXXX";
    suite_ = ::mkdtemp(tmpl);
    const std::string d = suite_.string();
    // Makes an authority, then a server certificate signed by it. The certificate must name
    // localhost, because HttpsServer::url() uses that host and the client checks it. With set -e
    // the first failing openssl call ends the shell, and 2>&1 puts its message into the output
    // shown below.
    Shell certs = run("cd '" + d +
                      "' && set -e; "
                      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
                      "-out ca.pem -days 2 -subj '/CN=Updater test authority' "
                      "-addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign' 2>&1; "
                      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
                      "-out server.csr -subj '/CN=localhost' 2>&1; "
                      "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > ext; "
                      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                      "-extfile ext -out server.pem 2>&1");
    ASSERT_EQ(certs.status, 0) << certs.out;
    ours_ = make_key("ours");
    foreign_ = make_key("foreign");
  }
  static void TearDownTestSuite() { fs::remove_all(suite_); }

  // Has the key tool write a key pair and takes its standard output as the public key setting. The
  // key is parsed as well, to get the id that the messages about foreign keys quote.
  static Key make_key(const std::string& name) {
    Key k;
    k.secret = suite_ / (name + ".key");
    Shell r = run(std::string(QA_KEYGEN) + " '" + k.secret.string() + "' '" + (suite_ / (name + ".pub")).string() +
                  "'");
    // EXPECT and not ASSERT, here and in the other helpers that return a value: a fatal assertion
    // can only be used in a function returning void.
    EXPECT_EQ(r.status, 0) << r.out;
    k.pubkey = r.out;
    std::string err;
    auto pk = parse_public_key(k.pubkey, err);
    EXPECT_TRUE(pk) << err;
    if (pk) k.id = key_id_hex(pk->key_id);
    return k;
  }

  void SetUp() override {
    server_ = std::make_unique<HttpsServer>((suite_ / "server.pem").string(), (suite_ / "server.key").string());
    char tmpl[] = "/tmp/qa-updater-run.XXXXXX";
    work_ = ::mkdtemp(tmpl);
    // program() writes into this folder and does not create it. The cache folder is deliberately
    // absent here, so the updater starts without one.
    fs::create_directories(work_ / "bin");
  }
  void TearDown() override { fs::remove_all(work_); }

  // Builds the settings afresh on each call, because the endpoint holds the port of the current
  // server_. A test that replaces the server must call this afterwards. The running version 3.2.15
  // is the one the manifests in the tests are compared with.
  Settings settings() const {
    Settings s;
    s.endpoint = server_->url(kManifestPath);
    s.pubkey = ours_.pubkey;
    s.current_version = "3.2.15";
    s.cache_dir = work_ / "cache";
    s.ca_file = (suite_ / "ca.pem").string();
    return s;
  }

  // The signing tool's answer for `content` released as the file `name` in
  // `version`: the manifest's signature value.
  std::string sign(const Key& key, const std::string& content, const std::string& flags = "",
                   const std::string& name = "pkg", const std::string& version = "3.3.0") {
    // Tests sign several contents under the same file name, so each call overwrites the file and
    // its signature. Only the returned text has to outlive the next call.
    fs::create_directories(work_ / "release");
    fs::path f = work_ / "release" / name;
    write_file(f, content);
    Shell r = run(std::string(QA_SIGN) + " " + flags + " '" + key.secret.string() + "' '" + f.string() + "' " +
                  version);
    EXPECT_EQ(r.status, 0) << r.out;
    // The tool leaves the signature beside the file and prints the same bytes in base64, which is
    // the form the manifest carries.
    EXPECT_EQ(b64(read_file(f.string() + ".minisig")), r.out);
    return r.out;
  }

  static std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                              const std::string& platform = kPlatformKey) {
    // The ordered kind of object keeps the keys as written here, so the dumped text is predictable
    // and can be compared as a whole. Each inner list of two items that begins with a string
    // becomes a key with its value.
    nlohmann::ordered_json m{{"version", version},
                             {"notes", "Fixes"},
                             {"pub_date", "2026-12-01T10:00:00Z"},
                             {"platforms", {{platform, {{"signature", signature}, {"url", url}}}}}};
    return m.dump();
  }

  // Serves `content` as release 3.3.0 with `signature` and checks for it.
  Update publish(const std::string& content, const std::string& signature, Answer package = {}) {
    package.body = content;
    // The body was just set to `content`, so what a caller passes in `package` matters only for
    // the status, the headers and the length settings.
    server_->answer("/pkg", package);
    server_->answer(kManifestPath, {200, manifest("3.3.0", server_->url("/pkg"), signature)});
    auto r = check(settings());
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.update);
    // An empty update stands in after a failed check, so the failure is reported by the lines
    // above and the helper does not read an empty optional.
    return r.update.value_or(Update{});
  }

  fs::path program(const std::string& text, mode_t mode = 0750) {
    // Always the same name, so a test can list the folder and expect exactly this one entry.
    fs::path p = work_ / "bin" / "quillastro";
    write_file(p, text);
    ::chmod(p.c_str(), mode);
    return p;
  }

  // Held by pointer so that a test can swap in a new server. The new one is built before the old
  // one is destroyed, so both listen for a moment, on different ports.
  std::unique_ptr<HttpsServer> server_;
  fs::path work_;
};

// ---- check ----------------------------------------------------------------------

TEST_F(Updater, CheckComparesTheManifestWithTheRunningVersion) {
  const std::string pkg = "https://localhost/pkg";
  // The rows sit around 3.2.15. 3.2.9 is older because the parts compare as numbers, although as
  // text it would sort later. 3.2.15-rc.1 comes before 3.2.15, so it is no update either. A
  // manifest without this platform is an error only when its version is newer: 3.1.0 passes
  // quietly, 3.3.0 does not.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> update;  // the version found
    std::string error;                  // a part of the error
  } cases[] = {
      {"newer", manifest("3.3.0", pkg, "sig"), "3.3.0", ""},
      {"next pre-release", manifest("3.2.16-beta.1", pkg, "sig"), "3.2.16-beta.1", ""},
      {"same", manifest("3.2.15", pkg, "sig"), std::nullopt, ""},
      {"older", manifest("3.2.9", pkg, "sig"), std::nullopt, ""},
      {"pre-release of the running version", manifest("3.2.15-rc.1", pkg, "sig"), std::nullopt, ""},
      {"older without this platform", manifest("3.1.0", pkg, "sig", "windows-x86_64"), std::nullopt, ""},
      {"newer without this platform", manifest("3.3.0", pkg, "sig", "windows-x86_64"), std::nullopt,
       "the update manifest has no package for linux-x86_64"},
      {"package over http", manifest("3.3.0", "http://localhost/pkg", "sig"), std::nullopt,
       "the package address for linux-x86_64 is not an https address"},
      {"not a semantic version", manifest("3.3", pkg, "sig"), std::nullopt,
       "the update manifest's version \"3.3\" is not a semantic version"},
      {"no version", R"({"platforms":{}})", std::nullopt, "the update manifest has no version"},
      {"not JSON", "<html>", std::nullopt, "is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row starts with an empty request record, which the exact comparison at
    // the end of the loop relies on.
    server_ = std::make_unique<HttpsServer>((suite_ / "server.pem").string(), (suite_ / "server.key").string());
    server_->answer(kManifestPath, {200, c.body});
    auto r = check(settings());
    // An empty expectation needs its own branch: find("") succeeds on any text, so the search
    // below would accept every error.
    if (c.error.empty()) EXPECT_EQ(r.error, "");
    else EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // Reduces the found update to its version, so that finding nothing and finding the wrong
    // version are both caught by one comparison.
    EXPECT_EQ(r.update ? std::optional(r.update->version) : std::nullopt, c.update);
    // Exactly the configured address, once.
    EXPECT_EQ(server_->requests(), std::vector<std::string>{kManifestPath});
  }
}

TEST_F(Updater, CheckAnswersTheReleaseDetails) {
  server_->answer(kManifestPath, {200, manifest("3.3.0", "https://localhost/pkg", "c2ln")});
  auto r = check(settings());
  ASSERT_TRUE(r.update) << r.error;
  EXPECT_EQ(r.update->current_version, "3.2.15");
  EXPECT_EQ(r.update->notes, "Fixes");
  EXPECT_EQ(r.update->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.update->url, "https://localhost/pkg");
  EXPECT_EQ(r.update->signature, "c2ln");
  // The raw manifest must keep all its keys and their order, since the comparison is on the dumped
  // text.
  EXPECT_EQ(r.update->raw.dump(), manifest("3.3.0", "https://localhost/pkg", "c2ln"));
}

TEST_F(Updater, CheckGoesOverVerifiedHttpsOnly) {
  const std::string plain = "http://localhost:" + std::to_string(server_->port());
  struct Case {
    const char* name;
    std::string endpoint;
    Answer answer;
    // True clears ca_file below, so the updater is not told about the test authority and has to
    // refuse the server's certificate.
    bool system_store;
    std::string error;
    // What the server should have recorded. It stays empty where the updater must stop before
    // sending a request, as with a certificate refused in the handshake.
    std::vector<std::string> requests;
  } cases[] = {
      {"http endpoint",
       plain + kManifestPath,
       {},
       false,
       "refused " + plain + kManifestPath + ": the updater fetches https addresses only",
       {}},
      {"redirect to http",
       "",
       {302, "", {"Location: " + plain + "/plain.json"}},
       false,
       "the updater fetches https addresses only",
       {kManifestPath}},
      {"certificate of an unknown authority",
       "",
       {200, manifest("3.3.0", "https://x/p", "s")},
       true,
       "certificate",
       {}},
      {"error status", "", {503, "busy"}, false, "answered with HTTP status 503", {kManifestPath}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = std::make_unique<HttpsServer>((suite_ / "server.pem").string(), (suite_ / "server.key").string());
    server_->answer(kManifestPath, c.answer);
    Settings s = settings();
    // An empty endpoint in a row means the normal https address, which is known only now that the
    // row's server has its port.
    if (!c.endpoint.empty()) s.endpoint = c.endpoint;
    if (c.system_store) s.ca_file.clear();
    auto r = check(s);
    EXPECT_FALSE(r.update);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(server_->requests(), c.requests);
  }
}

TEST_F(Updater, CheckFollowsARedirectToHttps) {
  server_->answer(kManifestPath, {301, "", {"Location: " + server_->url("/moved.json")}});
  server_->answer("/moved.json", {200, manifest("3.3.0", "https://localhost/pkg", "s")});
  auto r = check(settings());
  ASSERT_TRUE(r.update) << r.error;
  // Both requests are recorded in order, which shows that the manifest came from the second
  // address and that each was asked for once.
  EXPECT_EQ(server_->requests(), (std::vector<std::string>{kManifestPath, "/moved.json"}));
}

// ---- download ---------------------------------------------------------------------

TEST_F(Updater, DownloadReportsProgressAndKeepsTheVerifiedFile) {
  std::string content(300000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the usual power-of-two buffer
  // sizes, so a chunk lost, repeated or out of place changes the content. At 300000 bytes the
  // server needs 19 writes of up to 16384 bytes.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  // Covers both signature kinds the tool can make: over a hash of the file, and with --legacy over
  // the file itself.
  for (const char* flags : {"", "--legacy"}) {
    SCOPED_TRACE(*flags ? flags : "prehashed");
    Update u = publish(content, sign(ours_, content, flags));
    std::vector<std::string> events;
    std::optional<std::uint64_t> total;
    std::uint64_t sum = 0;
    // The callbacks are given in order: start with the total size if known, each chunk with its
    // own size, and the end. The sizes are increments, so they are summed to compare with the
    // whole.
    DownloadProgress progress{[&](std::optional<std::uint64_t> t) {
                                events.push_back("Started");
                                total = t;
                              },
                              [&](std::uint64_t n) {
                                events.push_back("Progress");
                                sum += n;
                              },
                              [&] { events.push_back("Finished"); }};
    auto r = download(settings(), u, progress);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(total, content.size());
    EXPECT_EQ(sum, content.size());
    // Four events mean a start, at least two chunks and an end. It is fatal because front() and
    // back() below need a list that is not empty.
    ASSERT_GE(events.size(), 4u);  // several chunks
    EXPECT_EQ(events.front(), "Started");
    EXPECT_EQ(events.back(), "Finished");
    EXPECT_EQ(std::count(events.begin(), events.end(), "Started"), 1);
    EXPECT_EQ(r.file.parent_path(), settings().cache_dir);
    EXPECT_EQ(read_file(r.file), content);
    // A successful download leaves the file to its caller, so it is removed before the second
    // round.
    fs::remove(r.file);
  }
}

// Re-signs with our key id but another key's signature.
std::string with_key_id(const std::string& signature, const std::string& id_from) {
  auto ls = lines(unb64(signature));
  // The decoded line holds 2 bytes of algorithm, 8 of key id and 64 of signature. The public key's
  // line also has its id at offset 2, so the same 8 bytes can be copied across. The signature
  // itself stays the other key's.
  auto sig = unb64(ls[1]);
  auto other = unb64(lines(unb64(id_from))[1]);
  sig.replace(2, 8, other.substr(2, 8));
  ls[1] = b64(sig);
  return b64(join(ls));
}

TEST_F(Updater, RefusedDownloadsReplaceNothingAndLeaveNothing) {
  const std::string content = "#!/bin/sh\necho new\n";
  const std::string good = sign(ours_, content);
  auto tampered_comment = [&] {
    auto ls = lines(unb64(good));
    ls[2] += " (edited)";
    return b64(join(ls));
  };
  // The content is 19 bytes. The truncated row announces 119 and then closes the connection. The
  // limit rows allow 18: once with a length that can be refused up front, and once without any,
  // where the limit can only be applied to the bytes as they arrive.
  struct Case {
    const char* name;
    std::string signature;
    Answer package;
    std::uint64_t max_bytes;
    std::string error;
  } cases[] = {
      {"signature of other content",
       sign(ours_, "#!/bin/sh\necho evil\n"),
       {},
       kMaxPackageBytes,
       "the update's signature does not match the downloaded file"},
      {"no signature", "", {}, kMaxPackageBytes, "the update has no signature"},
      {"not a signature",
       b64("untrusted comment: x\nnot base64!\n"),
       {},
       kMaxPackageBytes,
       "the update's signature is not a minisign signature"},
      {"foreign key",
       sign(foreign_, content),
       {},
       kMaxPackageBytes,
       "the update is signed with key " + foreign_.id + ", not with the updater's key " + ours_.id},
      {"foreign key under our key id",
       with_key_id(sign(foreign_, content), ours_.pubkey),
       {},
       kMaxPackageBytes,
       "the update's signature does not match the downloaded file"},
      {"edited trusted comment",
       tampered_comment(),
       {},
       kMaxPackageBytes,
       "the update's trusted comment is not signed by the updater's key"},
      // Files the key really signed, offered for another release.
      {"older release under a newer manifest version",
       sign(ours_, content, "", "pkg", "3.2.0"),
       {},
       kMaxPackageBytes,
       "the update's signature is for version 3.2.0, not for version 3.3.0 that the update manifest announces"},
      {"file signed under another name",
       sign(ours_, content, "", "other-pkg"),
       {},
       kMaxPackageBytes,
       "the update's signature is for the file \"other-pkg\", not for \"pkg\" that the update manifest names"},
      {"truncated", good, {200, "", {}, content.size() + 100}, kMaxPackageBytes, "was cut short after"},
      {"larger than announced limit", good, {}, content.size() - 1, "allowed"},
      {"larger than the limit, no length", good, {200, "", {}, std::nullopt, true}, content.size() - 1, "allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = program("#!/bin/sh\necho old\n");
    Update u = publish(content, c.signature, c.package);
    Settings s = settings();
    // The limit is set after publish(), which makes its own settings, so it affects the download
    // and not the check.
    s.max_package_bytes = c.max_bytes;
    auto err = download_and_install(s, u, {}, target);
    ASSERT_TRUE(err);
    EXPECT_NE(err->find(c.error), std::string::npos) << *err;
    // The program must be untouched, its folder must hold nothing beside it, and the refused
    // download must be gone from the cache.
    EXPECT_EQ(read_file(target), "#!/bin/sh\necho old\n");
    EXPECT_EQ(entries(work_ / "bin"), std::vector<std::string>{"quillastro"});
    EXPECT_EQ(entries(s.cache_dir), std::vector<std::string>{});
  }
}

// A prehashed signature of `content` whose trusted comment is `comment`, made
// with the key itself: what a release signed by hand could carry.
std::string sign_with_comment(const Key& key, const std::string& content, const std::string& comment) {
  // Reads the key's bytes as they stand, so this works only for a key without a password.
  const std::string sec = unb64(lines(read_file(key.secret))[1]);
  // Skips 54 bytes: three algorithm marks of 2 bytes, a salt of 32 and two limits of 8. From here
  // come the 8-byte key id and then the 64-byte signing key, which is why the calls below pass
  // keynum_sk + 8.
  const auto* keynum_sk = reinterpret_cast<const unsigned char*>(sec.data()) + 54;
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr,
                     0);
  // "ED" marks a signature over the hash of the content. With the 8-byte id it makes a prefix of
  // 10 bytes, and the zeros behind it are the space the next call fills.
  std::string sig = "ED" + sec.substr(54, 8) + std::string(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()) + 10, nullptr, hash, sizeof hash, keynum_sk + 8);
  // The second signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this one file signature. The prefix of 10 bytes is not part of it.
  const std::string signed_comment = sig.substr(10) + comment;
  std::string global(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                       keynum_sk + 8);
  return b64("untrusted comment: by hand\n" + b64(sig) + "\ntrusted comment: " + comment + "\n" + b64(global) + "\n");
}

TEST_F(Updater, TrustedCommentMustNameTheAnnouncedVersionAndFileOnce) {
  const std::string content = "#!/bin/sh\necho new\n";
  // Each comment is properly signed, so a refusal can only come from what it says or how it is
  // laid out. Fields are separated by tabs. A newline inside the comment adds a fifth line to the
  // signature text, so that row fails as a malformed signature. The announced versions are all
  // newer than 3.2.15, otherwise check() would offer no update to download.
  struct Case {
    const char* name;
    std::string announced;  // the manifest's version
    std::string path;       // the package's address on the server
    std::string comment;
    std::string error;  // empty: accepted
  } cases[] = {
      {"file and version", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0", ""},
      {"version absent", "9.9.9", "/pkg", "timestamp:1\tfile:pkg", "names no version"},
      {"version empty", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tversion:", "names no version"},
      {"another version", "9.9.9", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0", "is for version 3.3.0"},
      {"release candidate for the release", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0-rc.1",
       "is for version 3.3.0-rc.1"},
      {"release for its release candidate", "3.3.0-rc.1", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0",
       "is for version 3.3.0,"},
      {"version with build metadata", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0+1", "is for version"},
      {"second file field after", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tfile:other\tversion:3.3.0", "ambiguous"},
      {"second file field before", "3.3.0", "/pkg", "timestamp:1\tfile:other\tfile:pkg\tversion:3.3.0", "ambiguous"},
      {"second version field", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\tversion:3.3.0\tversion:9.9.9", "ambiguous"},
      {"carriage return in a value", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\r\tversion:3.3.0", "ambiguous"},
      {"newline in a value", "3.3.0", "/pkg", "timestamp:1\tfile:pkg\nversion:3.3.0", "not a minisign signature"},
      // The address's name holds a tab: no field can name it.
      {"tab in the file name", "3.3.0", "/pkg%09version:3.3.0", "timestamp:1\tfile:pkg\tversion:3.3.0",
       "not for \"pkg\tversion:3.3.0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is kept for all rows. A later answer for the same path replaces the earlier one,
    // so each row sees its own manifest.
    server_->answer(c.path, {200, content});
    server_->answer(kManifestPath,
                    {200, manifest(c.announced, server_->url(c.path), sign_with_comment(ours_, content, c.comment))});
    auto checked = check(settings());
    ASSERT_TRUE(checked.update) << checked.error;
    auto r = download(settings(), *checked.update, {});
    if (c.error.empty()) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(read_file(r.file), content);
      fs::remove(r.file);
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Holds for the accepted row too, because its file was removed above. A refused download has
    // to clean up by itself.
    EXPECT_EQ(entries(settings().cache_dir), std::vector<std::string>{});
  }
}

// ---- install ----------------------------------------------------------------------

TEST_F(Updater, InstallReplacesTheProgramWhichThenRuns) {
  // 0751 differs from the helper's default, so the check below shows that the mode was taken from
  // the old program.
  fs::path target = program("#!/bin/sh\necho old\n", 0751);
  struct stat before {};
  ::stat(target.c_str(), &before);
  const std::string content = "#!/bin/sh\necho new 3.3.0\n";
  Update u = publish(content, sign(ours_, content));
  ASSERT_EQ(download_and_install(settings(), u, {}, target), std::nullopt);
  Shell r = run("'" + target.string() + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "new 3.3.0");
  struct stat after {};
  ::stat(target.c_str(), &after);
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky.
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place, not rewritten
  EXPECT_EQ(entries(work_ / "bin"), std::vector<std::string>{"quillastro"});
  EXPECT_EQ(entries(settings().cache_dir), std::vector<std::string>{});
}

TEST_F(Updater, FailedInstallLeavesTheOldProgram) {
  const std::string content = "#!/bin/sh\necho new\n";
  struct Case {
    const char* name;
    // Runs between the download and the install, to spoil one of the two files after the download
    // has passed its check. The first row therefore shows that install() verifies the file again
    // and does not rely on the earlier result.
    std::function<fs::path(const fs::path& downloaded)> prepare;  // returns the target
    std::string error;
  } cases[] = {
      {"download changed after its check",
       [&](const fs::path& f) {
         write_file(f, "#!/bin/sh\necho evil\n");
         return program("#!/bin/sh\necho old\n");
       },
       "the update's signature does not match the downloaded file"},
      {"download gone",
       [&](const fs::path& f) {
         fs::remove(f);
         return program("#!/bin/sh\necho old\n");
       },
       "cannot read the downloaded update"},
      {"program path is a folder",
       [&](const fs::path&) {
         fs::create_directory(work_ / "bin" / "quillastro");
         return work_ / "bin" / "quillastro";
       },
       "not a regular file"},
      {"program missing", [&](const fs::path&) { return work_ / "bin" / "quillastro"; }, "cannot replace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is rebuilt for every row, because one row leaves a folder in the program's place
    // and the last one needs nothing there.
    fs::remove_all(work_ / "bin");
    fs::create_directories(work_ / "bin");
    Update u = publish(content, sign(ours_, content));
    auto d = download(settings(), u, {});
    ASSERT_EQ(d.error, "");
    fs::path target = c.prepare(d.file);
    // Taken after prepare and before the install: two rows have no program file whose text could
    // be compared afterwards.
    const bool had_program = fs::is_regular_file(target);
    auto err = install(settings(), u, d.file, target);
    ASSERT_TRUE(err);
    EXPECT_NE(err->find(c.error), std::string::npos) << *err;
    if (had_program) EXPECT_EQ(read_file(target), "#!/bin/sh\necho old\n");
    // No half-written copy beside it.
    auto left = entries(work_ / "bin");
    // One entry is the old program or the folder standing in its place, and the row without a
    // program leaves none. A second entry would be a leftover copy.
    EXPECT_LE(left.size(), 1u);
    // No error in the row where the download is already gone: remove() just returns false for a
    // missing file.
    fs::remove(d.file);
  }
}

// ---- the signing tool -------------------------------------------------------------

TEST_F(Updater, SigningToolTakesAPasswordProtectedKey) {
  // Protect our key the way minisign does: scrypt stream over key id, key and checksum.
  auto ls = lines(read_file(ours_.secret));
  std::string sec = unb64(ls[1]);
  // 54 bytes of header and 104 of protected data. The fixed offsets below depend on this layout.
  ASSERT_EQ(sec.size(), 158u);
  // The lowest limits the library accepts keep the test quick. They are stored in the key, so the
  // tool can derive the same stream.
  const std::uint64_t ops = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN;
  const std::uint64_t mem = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN;
  // 104 bytes cover the key id (8), the signing key (64) and the checksum (32). The salt is the 32
  // bytes at offset 6 that the key already has.
  std::string stream(104, '\0');
  const std::string pw = "correct horse";
  ASSERT_EQ(
      crypto_pwhash_scryptsalsa208sha256(reinterpret_cast<unsigned char*>(stream.data()), stream.size(), pw.data(),
                                         pw.size(), reinterpret_cast<const unsigned char*>(sec.data() + 6), ops, mem),
      0);
  // Bytes 2 and 3 name the key derivation. "Sc" tells the reader that a password is needed.
  sec.replace(2, 2, "Sc");
  // Both limits are stored with the lowest byte first, right after the salt: operations at 38 to
  // 45, memory at 46 to 53. An operations limit of 32768 is 0x8000, so byte 39 becomes 0x80 and
  // the other seven are zero.
  for (int i = 0; i < 8; ++i) {
    sec[38 + i] = static_cast<char>((ops >> (8 * i)) & 0xff);
    sec[46 + i] = static_cast<char>((mem >> (8 * i)) & 0xff);
  }
  // XOR with the stream hides the data, and the same XOR brings it back. A wrong password gives
  // another stream, so the checksum inside no longer fits.
  for (std::size_t i = 0; i < 104; ++i) sec[54 + i] = static_cast<char>(sec[54 + i] ^ stream[i]);
  fs::path protected_key = work_ / "protected.key";
  write_file(protected_key, ls[0] + "\n" + b64(sec) + "\n");
  Key k{protected_key, ours_.pubkey, ours_.id};

  const std::string content = "#!/bin/sh\necho signed\n";
  fs::path f = work_ / "pkg";
  write_file(f, content);
  const std::string command = std::string(QA_SIGN) + " '" + protected_key.string() + "' '" + f.string() + "' 3.3.0";
  // Error output is merged only for this run, whose message is checked. In the run with the right
  // password the standard output has to be the signature alone. The password is read from standard
  // input, so it is passed as a line.
  Shell wrong = run(command + " 2>&1", "wrong\n");
  EXPECT_NE(wrong.status, 0);
  EXPECT_NE(wrong.out.find("wrong password or damaged secret key"), std::string::npos) << wrong.out;
  Shell right = run(command, pw + "\n");
  ASSERT_EQ(right.status, 0) << right.out;
  // The signature made with the protected key must verify against the unchanged public key, which
  // shows that the tool recovered the same signing key.
  Update u = publish(content, right.out);
  auto d = download(settings(), u, {});
  EXPECT_EQ(d.error, "");
}
