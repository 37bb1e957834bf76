// Embedded web assets: lookup and the page protocol, against the
// fixture table that qa_gen builds from fixtures/site (and an empty one).
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "assets/phf.hpp"
#include "manifest/manifest.hpp"

namespace qa::fixtures {
// Declared by hand, so the definitions must keep this namespace and these signatures or the tests
// will not link.
const EmbeddedAssets& site_assets();
const EmbeddedAssets& empty_assets();
}  // namespace qa::fixtures

namespace {

using qa::AssetResponse;
using qa::EmbeddedAssets;

// Passed as the origin by serve(), and expected back in the Access-Control-Allow-Origin header.
constexpr std::string_view kOrigin = "app://quillastro.localhost";

// Gives the expected bytes of a fixture, read in binary mode so that nothing is translated. A file
// that cannot be opened gives an empty string rather than an error, so a wrong name shows up as a
// mismatch in the caller.
std::string fixture_file(const std::string& rel) {
  const std::filesystem::path p = std::filesystem::path(QA_FIXTURE_DIR) / "site" / rel;
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Uses the fixture table unless a test passes its own, such as an empty or a damaged one.
AssetResponse serve(std::string_view uri, const EmbeddedAssets& t = qa::fixtures::site_assets()) {
  return qa::serve_asset(t, uri, kOrigin);
}

// A copy of a table whose entries can be changed without touching the original.
struct TableCopy {
  std::vector<qa::AssetEntry> entries;
  EmbeddedAssets table;
  // Copying the table alone would leave its entries pointing at the original's. The entries are
  // therefore copied into the vector, and the copied table is then pointed at that vector, so a
  // change made through entry() is what lookups in `table` see.
  explicit TableCopy(const EmbeddedAssets& t) : entries(t.entries.begin(), t.entries.end()), table(t) {
    table.entries = entries;
  }
  qa::AssetEntry& entry(std::string_view key) {
    for (auto& e : entries)
      if (e.key == key) return e;
    // Throwing makes a mistyped key fail the test, where returning quietly would leave the table
    // undamaged. Callers change an entry's data and not its key, because the slot is found from
    // the key's hash.
    throw std::runtime_error("no such key");
  }
};

}  // namespace

// ---- the table ----------------------------------------------------------------------

TEST(AssetTable, FixtureHoldsEveryFileUnderItsKey) {
  const auto& t = qa::fixtures::site_assets();
  EXPECT_EQ(t.size(), 16u);
  // One displacement for every five keys, rounded up: (16 + 4) / 5 = 4.
  EXPECT_EQ(t.displacements.size(), (t.size() + 4) / 5);
  // A sample with a nested folder, a comma, a space and a two-byte UTF-8 letter in the names, so
  // that keys are shown to hold the plain file name and not an escaped one.
  for (const char* rel : {"index.html", "assets/index-Fx1a2b3c.js", "settings.svg",
                          "fonts/IBM_Plex_Sans/IBMPlexSans-VariableFont_wdth,wght.ttf", "notes/read me.txt",
                          "notes/caf\xc3\xa9.txt", "images/dot.png"}) {
    const auto got = qa::lookup_asset(t, "/" + std::string(rel));
    ASSERT_TRUE(got) << rel;
    EXPECT_EQ(*got, fixture_file(rel)) << rel;
  }
  // Every slot holds the entry whose key hashes to it.
  for (std::size_t slot = 0; slot < t.entries.size(); ++slot) {
    // Compares addresses, so the lookup has to return this very slot and not merely an entry with
    // equal contents.
    EXPECT_EQ(qa::find_asset_entry(t, t.entries[slot].key), &t.entries[slot]);
    EXPECT_EQ(t.entries[slot].key.front(), '/');
  }
}

// A hash can lead an unknown key to a filled slot, so these near misses show that the stored key
// is compared in full. The last line proves that the right spelling is found.
TEST(AssetTable, KeysAreCaseSensitiveAndExact) {
  const auto& t = qa::fixtures::site_assets();
  EXPECT_FALSE(qa::lookup_asset(t, "/Index.html"));
  EXPECT_FALSE(qa::lookup_asset(t, "index.html"));  // no leading "/"
  EXPECT_FALSE(qa::lookup_asset(t, "/index.html/"));
  EXPECT_FALSE(qa::lookup_asset(t, "/index.htm"));
  EXPECT_FALSE(qa::lookup_asset(t, ""));
  EXPECT_TRUE(qa::lookup_asset(t, "/index.html"));
}

TEST(AssetTable, StoresBrotliStreamsOfThePlainBytes) {
  const auto& t = qa::fixtures::site_assets();
  const auto* e = qa::find_asset_entry(t, "/assets/index-Fx1a2b3c.js");
  ASSERT_NE(e, nullptr);
  const std::string plain = fixture_file("assets/index-Fx1a2b3c.js");
  EXPECT_EQ(e->plain_size, plain.size());
  // Keeps the fixture above 12,288 bytes; a shorter script would no longer exercise the repeated
  // filling of the buffer.
  EXPECT_GT(plain.size(), 3u * 4096u);  // decoded through several 4,096-byte buffers
  EXPECT_LT(e->brotli.size(), plain.size());
  // Adds up the sizes entry by entry, to hold the table's own total against an independent sum.
  EXPECT_EQ(t.plain_bytes(), [&] {
    std::uint64_t n = 0;
    for (const auto& x : t.entries) n += x.plain_size;
    return n;
  }());
  // value() throws when decoding gives nothing, which fails the test as well.
  EXPECT_EQ(qa::brotli_decompress(e->brotli).value(), plain);
}

TEST(AssetTable, ContentSecurityHashesOfScriptsByNameWithoutCase) {
  const auto& t = qa::fixtures::site_assets();
  ASSERT_EQ(t.csp_script_hashes.size(), 3u);  // alpha-Aa1.js, Chunk-Bq1.js, index-Fx1a2b3c.js
  for (auto h : t.csp_script_hashes) {
    EXPECT_TRUE(h.starts_with("'sha256-")) << h;
    EXPECT_TRUE(h.ends_with("='")) << h;  // 32-byte digest: 44 base64 characters ending in "="
    // The opening quote and "sha256-" take 8 characters, the digest 44 and the closing quote 1, so
    // 53 in all.
    EXPECT_EQ(h.size(), 8u + 44u + 1u);
  }
  // SHA-256 of "export const alpha = 'a';\n" (first by name without regard to case).
  EXPECT_EQ(t.csp_script_hashes[0], "'sha256-zxQKojbhiaHxmMJleKLoQYOLLM5n+pIsLHjtWvSHdx0='");
}

// A table without slots must be handled before any hash is reduced to a slot number. With no page
// to fall back to, the root address ends in a 500 that names the path it was turned into,
// index.html.
TEST(AssetTable, EmptyTableFindsNothing) {
  const auto& t = qa::fixtures::empty_assets();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_FALSE(qa::lookup_asset(t, "/index.html"));
  const auto r = serve("app://quillastro.localhost/", t);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: index.html");
}

// ---- Brotli ---------------------------------------------------------------------------

TEST(Brotli, DamagedTruncatedAndTrailingStreamsGiveNothing) {
  const auto* e = qa::find_asset_entry(qa::fixtures::site_assets(), "/assets/index-Fx1a2b3c.js");
  ASSERT_NE(e, nullptr);
  std::vector<std::uint8_t> bytes(e->brotli.begin(), e->brotli.end());
  // The unchanged copy has to decode first; otherwise the refusals below could come from a bad
  // fixture and not from the damage.
  EXPECT_TRUE(qa::brotli_decompress(bytes));

  auto truncated = bytes;
  truncated.resize(bytes.size() / 2);
  EXPECT_FALSE(qa::brotli_decompress(truncated));

  // The stream itself is complete here, so this shows that a single extra byte after its end is
  // refused and not ignored.
  auto trailing = bytes;
  trailing.push_back(0x42);
  EXPECT_FALSE(qa::brotli_decompress(trailing));

  const std::vector<std::uint8_t> garbage(64, 0xFF);
  EXPECT_FALSE(qa::brotli_decompress(garbage));
  // Empty input is an incomplete stream, so it gives nothing rather than an empty text.
  EXPECT_FALSE(qa::brotli_decompress({}));
}

// ---- serving: the edge cases ---------------------------------------------------

TEST(ServeAsset, RootAndRootWithSlashServeThePage) {
  const std::string page = fixture_file("index.html");
  for (const char* uri : {"app://quillastro.localhost", "app://quillastro.localhost/"}) {
    const auto r = serve(uri);
    EXPECT_EQ(r.status, 200) << uri;
    EXPECT_EQ(r.body, page) << uri;
    EXPECT_EQ(r.header("Content-Type"), "text/html") << uri;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kOrigin) << uri;
  }
}

// Pins both the number of headers and their order, so adding one or swapping them fails here.
TEST(ServeAsset, OnlyTheTwoHeaders) {
  const auto r = serve("app://quillastro.localhost/index.html");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0].first, "Content-Type");
  EXPECT_EQ(r.headers[1].first, "Access-Control-Allow-Origin");
}

TEST(ServeAsset, QueryAndFragmentAreIgnored) {
  const std::string js = fixture_file("assets/index-Fx1a2b3c.js");
  // Covers a query followed by a fragment, a fragment that contains a "?", and a bare "?" with
  // nothing after it. The content type must come out as if none of them were there.
  for (const char* uri : {"app://quillastro.localhost/assets/index-Fx1a2b3c.js?v=3#top",
                          "app://quillastro.localhost/assets/index-Fx1a2b3c.js#frag?x=1",
                          "app://quillastro.localhost/assets/index-Fx1a2b3c.js?"}) {
    const auto r = serve(uri);
    EXPECT_EQ(r.status, 200) << uri;
    EXPECT_EQ(r.body, js) << uri;
    EXPECT_EQ(r.header("Content-Type"), "text/javascript") << uri;
  }
}

TEST(ServeAsset, PercentEncodedCommaInAFontName) {
  const auto r = serve("app://quillastro.localhost/fonts/IBM_Plex_Sans/IBMPlexSans-VariableFont_wdth%2Cwght.ttf");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_file("fonts/IBM_Plex_Sans/IBMPlexSans-VariableFont_wdth,wght.ttf"));
  EXPECT_EQ(r.header("Content-Type"), "application/font-sfnt");
  // The raw comma works too; other escapes decode the same way.
  EXPECT_EQ(serve("app://quillastro.localhost/fonts/IBM_Plex_Sans/IBMPlexSans-VariableFont_wdth,wght.ttf").body,
            r.body);
  EXPECT_EQ(serve("app://quillastro.localhost/notes/read%20me.txt").body, fixture_file("notes/read me.txt"));
  // Two escapes, %C3 and %A9, join into one UTF-8 letter, so the bytes have to be decoded before
  // they are read as text.
  EXPECT_EQ(serve("app://quillastro.localhost/notes/caf%C3%A9.txt").body, fixture_file("notes/caf\xc3\xa9.txt"));
}

// A path that matches no key is answered with the page and status 200, not with an error, and the
// type is that of the page.
TEST(ServeAsset, KeysAreCaseSensitiveAndFallBackToThePage) {
  const auto r = serve("app://quillastro.localhost/Index.html");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_file("index.html"));
  EXPECT_EQ(r.header("Content-Type"), "text/html");
}

// "settings" has no asset of its own and gets the page, while "settings.svg" is found as it is.
// The fallbacks must therefore run only after the exact key has missed.
TEST(ServeAsset, SettingsRouteVersusSettingsIcon) {
  const auto route = serve("app://quillastro.localhost/settings");
  EXPECT_EQ(route.status, 200);
  EXPECT_EQ(route.body, fixture_file("index.html"));
  EXPECT_EQ(route.header("Content-Type"), "text/html");
  const auto icon = serve("app://quillastro.localhost/settings.svg");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body, fixture_file("settings.svg"));
  EXPECT_EQ(icon.header("Content-Type"), "image/svg+xml");
}

// The slash at the end is cut, which leaves "assets". No asset has that name, so the request falls
// through to the page.
TEST(ServeAsset, FolderWithTrailingSlashServesThePage) {
  const auto r = serve("app://quillastro.localhost/assets/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_file("index.html"));
  EXPECT_EQ(r.header("Content-Type"), "text/html");
}

// The path is tried as it is, then with ".html", then with "/index.html", and last comes the page
// itself: "about" stops at about.html, "docs" at docs/index.html, and "strategies/nope.svg" goes
// all the way to index.html.
TEST(ServeAsset, FallbackChainHtmlThenIndexHtml) {
  EXPECT_EQ(serve("app://quillastro.localhost/about").body, fixture_file("about.html"));
  EXPECT_EQ(serve("app://quillastro.localhost/docs").body, fixture_file("docs/index.html"));
  EXPECT_EQ(serve("app://quillastro.localhost/docs/").body, fixture_file("docs/index.html"));
  EXPECT_EQ(serve("app://quillastro.localhost/strategies/nope.svg").body, fixture_file("index.html"));
  // The type follows the request path: "about" has no extension and the body sniffs as HTML.
  EXPECT_EQ(serve("app://quillastro.localhost/about").header("Content-Type"), "text/html");
}

TEST(ServeAsset, BackslashesDotsAndEmptyPartsFormTheSameKey) {
  const std::string svg = fixture_file("strategies/dialogue.svg");
  // The backslash counts as a separator both raw and as %5C, so it has to be replaced after the
  // percent-decoding.
  EXPECT_EQ(serve("app://quillastro.localhost/strategies\\dialogue.svg").body, svg);
  EXPECT_EQ(serve("app://quillastro.localhost/strategies%5Cdialogue.svg").body, svg);
  EXPECT_EQ(serve("app://quillastro.localhost//strategies//./dialogue.svg").body, svg);
  // ".." is kept in the key, so it names no asset: the page is served.
  EXPECT_EQ(serve("app://quillastro.localhost/strategies/../settings.svg").body, fixture_file("index.html"));
}

// The foreign address names a file that exists, yet the page is served, so its path is not used.
// The header still carries the origin given to serve_asset, not the one in the address.
TEST(ServeAsset, AddressOutsideTheOriginIsTheEmptyPath) {
  const auto r = serve("http://evil.example/settings.svg");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_file("index.html"));
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kOrigin);
}

TEST(ServeAsset, DamagedStreamCountsAsMissing) {
  TableCopy copy(qa::fixtures::site_assets());
  // Static, so that the bytes outlive the entry that refers to them.
  static const std::vector<std::uint8_t> damaged(40, 0xA5);
  copy.entry("/assets/index-Fx1a2b3c.js").brotli = damaged;
  // The key is still in the table, so this shows that a failed decode is reported just like a
  // missing key, which is what sends the request below on to the page.
  EXPECT_FALSE(qa::lookup_asset(copy.table, "/assets/index-Fx1a2b3c.js"));
  const auto r = serve("app://quillastro.localhost/assets/index-Fx1a2b3c.js", copy.table);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, fixture_file("index.html"));
  EXPECT_EQ(r.header("Content-Type"), "text/html");  // sniffed from the page, not ".js"
}

// Each request that finds nothing ends at /index.html, so damaging that one entry removes the last
// fallback. The message then names the path that was asked for, "settings", and not the page that
// failed to load.
TEST(ServeAsset, MissingPageGives500) {
  TableCopy copy(qa::fixtures::site_assets());
  static const std::vector<std::uint8_t> damaged = {0x1b, 0x00};
  copy.entry("/index.html").brotli = damaged;
  const auto r = serve("app://quillastro.localhost/settings", copy.table);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: settings");
  EXPECT_EQ(r.header("Content-Type"), "text/plain");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kOrigin);
  // The empty path has already become index.html by the time the message is built.
  EXPECT_EQ(serve("app://quillastro.localhost/", copy.table).body, "asset not found: index.html");
  // Existing assets are still served.
  EXPECT_EQ(serve("app://quillastro.localhost/settings.svg", copy.table).status, 200);
}

// The origin is an argument and not a built-in value: the same call must strip a different prefix
// from the address and repeat it in the header.
TEST(ServeAsset, OriginIsEchoed) {
  const auto r = qa::serve_asset(qa::fixtures::site_assets(), "http://localhost:3000/settings.svg",
                                 "http://localhost:3000");
  EXPECT_EQ(r.body, fixture_file("settings.svg"));
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "http://localhost:3000");
}

// ---- content types --------------------------------------------------------------------

TEST(ContentType, EveryKindOfFixtureFile) {
  // Whole requests, so each type comes from the path and the decoded body together. The font is
  // asked for with %2C to show that the address is decoded on the way.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-Fx1a2b3c.js", "text/javascript"},
      {"/assets/index-Cs9z8y7x.css", "text/css"},
      {"/settings.svg", "image/svg+xml"},
      {"/logo.svg", "image/svg+xml"},  // begins with "<?xml": the sniffer is skipped for ".svg"
      {"/fonts/IBM_Plex_Sans/OFL.txt", "text/plain"},
      {"/data/config.json", "application/json"},
      {"/images/dot.png", "image/png"},
      {"/fonts/IBM_Plex_Sans/IBMPlexSans-VariableFont_wdth%2Cwght.ttf", "application/font-sfnt"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(serve(std::string(kOrigin) + path).header("Content-Type"), type) << path;
}

// An extension that is not listed gives text/html, as for "a.woff2", and so does a path without
// one, as for "settings".
TEST(ContentType, ExtensionRules) {
  EXPECT_EQ(qa::mime_from_extension("a.bin"), "application/octet-stream");
  for (const char* p : {"a.css", "a.less", "a.sass", "a.styl"}) EXPECT_EQ(qa::mime_from_extension(p), "text/css");
  EXPECT_EQ(qa::mime_from_extension("a.csv"), "text/csv");
  EXPECT_EQ(qa::mime_from_extension("a.html"), "text/html");
  EXPECT_EQ(qa::mime_from_extension("a.ico"), "image/vnd.microsoft.icon");
  EXPECT_EQ(qa::mime_from_extension("a.js"), "text/javascript");
  EXPECT_EQ(qa::mime_from_extension("a.mjs"), "text/javascript");
  EXPECT_EQ(qa::mime_from_extension("a.json"), "application/json");
  EXPECT_EQ(qa::mime_from_extension("a.jsonld"), "application/ld+json");
  EXPECT_EQ(qa::mime_from_extension("a.mp4"), "video/mp4");
  EXPECT_EQ(qa::mime_from_extension("a.rtf"), "application/rtf");
  EXPECT_EQ(qa::mime_from_extension("a.svg"), "image/svg+xml");
  EXPECT_EQ(qa::mime_from_extension("a.txt"), "text/plain");
  EXPECT_EQ(qa::mime_from_extension("a.woff2"), "text/html");
  EXPECT_EQ(qa::mime_from_extension("settings"), "text/html");
  EXPECT_EQ(qa::mime_from_extension("txt"), "text/plain");  // no ".": the whole path decides
  EXPECT_EQ(qa::mime_from_extension("a.JS"), "text/html");  // case-sensitive, as the rules list them
}

TEST(ContentType, SnifferSignatures) {
  // Takes the length from the view and not from a terminating zero, since several signatures
  // contain zero bytes.
  auto sniff = [](std::string_view bytes) {
    return std::string(qa::sniff_mime_type(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside a literal. Without it the text would end at the first
  // one, and a signature such as "\0asm" would reach the sniffer empty.
  EXPECT_EQ(sniff("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s), "image/png");
  EXPECT_EQ(sniff("\xFF\xD8\xFF\xE0\0\x10JFIF"s), "image/jpeg");
  EXPECT_EQ(sniff("GIF89a\x01\0"s), "image/gif");
  // "RIFF" opens both WebP and WAVE files, so the name after the four size bytes has to decide;
  // the WAVE case further down is its counterpart.
  EXPECT_EQ(sniff("RIFF\x10\0\0\0WEBPVP8 "s), "image/webp");
  EXPECT_EQ(sniff("\0\0\x01\0\x01\0\x20\x20"s), "image/vnd.microsoft.icon");
  EXPECT_EQ(sniff("wOF2\0\x01\0\0"s), "application/font-woff");
  EXPECT_EQ(sniff("wOFF\0\x01\0\0"s), "application/font-woff");
  EXPECT_EQ(sniff("\0\x01\0\0\0\x10\0\x80"s), "application/font-sfnt");
  EXPECT_EQ(sniff("OTTO\0\x0b\0\x80"s), "application/font-sfnt");
  EXPECT_EQ(sniff("PK\x03\x04\x14\0"s), "application/zip");
  EXPECT_EQ(sniff("\x1f\x8b\x08\0"s), "application/gzip");
  EXPECT_EQ(sniff("%PDF-1.7"s), "application/pdf");
  // The literal is split because "E" is a hex digit: "\x7fELF" would be read as one longer escape.
  // The "ftyp" case below is split before its "f" for the same reason.
  EXPECT_EQ(sniff("\x7f"
                  "ELF\x02\x01"s),
            "application/x-executable");
  EXPECT_EQ(sniff("\0asm\x01\0\0\0"s), "application/wasm");
  EXPECT_EQ(sniff("ID3\x03\0"s), "audio/mpeg");
  EXPECT_EQ(sniff("OggS\0\x02"s), "audio/ogg");
  EXPECT_EQ(sniff("RIFF\x10\0\0\0WAVEfmt "s), "audio/x-wav");
  EXPECT_EQ(sniff("\0\0\0\x18"
                  "ftypmp42\0\0\0\0"s),
            "video/mp4");
  EXPECT_EQ(sniff("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm"s), "video/webm");
  EXPECT_EQ(sniff("<!doctype html>\n<html>"), "text/html");
  // Leading white space is skipped and the tag is matched without regard to case.
  EXPECT_EQ(sniff("  \n<HTML lang=fr>"), "text/html");
  EXPECT_EQ(sniff("<!-- comment -->"), "text/html");
  EXPECT_EQ(sniff("<?xml version=\"1.0\"?>"), "text/xml");
  EXPECT_EQ(sniff("#!/bin/sh\necho"), "text/x-shellscript");
  // Text that must not look like a file signature.
  EXPECT_EQ(sniff("export const a = 1;"), "");
  EXPECT_EQ(sniff("body{margin:0}"), "");
  EXPECT_EQ(sniff("<html"), "");  // no tag-terminating byte
  EXPECT_EQ(sniff("<htmlx>"), "");
  // "BM" also opens a bitmap file, so those two letters alone must not be enough.
  EXPECT_EQ(sniff("BMW is a car, not a bitmap"), "");
  EXPECT_EQ(sniff("Copyright 2017 IBM Corp."), "");
  EXPECT_EQ(sniff(""), "");
}

// The same XML text gives two types: ".svg" goes straight to the extension, while ".xml" is
// sniffed. Elsewhere a recognised body beats the extension, as with the HTML under "assets/x.js",
// and the extension decides only when the sniffer finds nothing.
TEST(ContentType, SvgSkipsTheSnifferAndPlainTextFallsToTheExtension) {
  EXPECT_EQ(qa::content_type_for("<?xml version=\"1.0\"?><svg/>", "logo.svg"), "image/svg+xml");
  EXPECT_EQ(qa::content_type_for("<?xml version=\"1.0\"?><svg/>", "logo.xml"), "text/xml");
  EXPECT_EQ(qa::content_type_for("<!DOCTYPE html><html>", "assets/x.js"), "text/html");
  EXPECT_EQ(qa::content_type_for("plain words", "README.txt"), "text/plain");
  EXPECT_EQ(qa::content_type_for("plain words", "README"), "text/html");
}

// ---- request path building blocks -----------------------------------------------------

TEST(RequestPath, StepsOneToFive) {
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost", kOrigin), "index.html");
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/", kOrigin), "index.html");
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/?q", kOrigin), "index.html");
  // The query and fragment go first, which leaves "/a/b/"; then one slash is taken off each end.
  // In the other order the trailing slash would be hidden behind "?q#f".
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/a/b/?q#f", kOrigin), "a/b");
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/a//", kOrigin), "a/");  // one "/" only
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/%2F", kOrigin), "/");   // decoded after the cut
  // An address that does not begin with the origin counts as empty, and so becomes index.html.
  EXPECT_EQ(qa::asset_request_path("other://host/x", kOrigin), "index.html");
  EXPECT_EQ(qa::asset_request_path("app://quillastro.localhost/x%2Cy", kOrigin), "x,y");
}

TEST(RequestPath, PercentDecodingIsLossyUtf8) {
  EXPECT_EQ(qa::percent_decode_lossy("a%2Cb"), "a,b");
  EXPECT_EQ(qa::percent_decode_lossy("a%2cb"), "a,b");
  // An incomplete or malformed escape is copied through unchanged, and decoding goes on after it.
  EXPECT_EQ(qa::percent_decode_lossy("100%"), "100%");
  EXPECT_EQ(qa::percent_decode_lossy("%zz%4"), "%zz%4");
  EXPECT_EQ(qa::percent_decode_lossy("caf%C3%A9"), "caf\xC3\xA9");
  EXPECT_EQ(qa::percent_decode_lossy("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(qa::percent_decode_lossy("%C3"), "\xEF\xBF\xBD");                 // truncated sequence
  // E2 82 is a valid start of a three-byte letter, so the pair gives one replacement character,
  // and the "x" after it survives.
  EXPECT_EQ(qa::percent_decode_lossy("%E2%82x"), "\xEF\xBF\xBDx");            // one U+FFFD per maximal subpart
  // C0 can never start a letter and AF cannot stand alone, so each byte is replaced on its own.
  EXPECT_EQ(qa::percent_decode_lossy("%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong form
  // ED may not be followed by A0, so no two of these bytes belong together and there are three
  // replacements.
  EXPECT_EQ(qa::percent_decode_lossy("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(qa::percent_decode_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(RequestPath, KeyFormation) {
  EXPECT_EQ(qa::asset_key("index.html"), "/index.html");
  EXPECT_EQ(qa::asset_key("a\\b/c"), "/a/b/c");
  // The parts are ".", "a", "", "b" and "."; dropping the dots and the empty one leaves "/a/b".
  EXPECT_EQ(qa::asset_key("./a//b/."), "/a/b");
  // ".." is neither dropped nor resolved, so such a key cannot climb to another folder and simply
  // matches no asset.
  EXPECT_EQ(qa::asset_key("a/../b"), "/a/../b");
  EXPECT_EQ(qa::asset_key(""), "/");
  EXPECT_EQ(qa::asset_key("settings/index.html"), "/settings/index.html");
}

// ---- the real table --------------------------------------------------------------------

TEST(WebAssets, EveryEmbeddedAssetDecodesAndThePageIsThere) {
  const auto& t = qa::embedded_assets();
  // A build without the web files is allowed, so an empty table skips the test instead of failing
  // it.
  if (t.size() == 0) GTEST_SKIP() << "web/dist was empty at build time";
  EXPECT_TRUE(qa::lookup_asset(t, "/index.html"));
  for (const auto& e : t.entries) {
    // Decodes each asset that ships, so a damaged stream or a wrong stored size is caught here and
    // not when the page asks for it. The key is printed to show which asset failed.
    const auto plain = qa::brotli_decompress(e.brotli);
    ASSERT_TRUE(plain) << e.key;
    EXPECT_EQ(plain->size(), e.plain_size) << e.key;
    EXPECT_EQ(qa::find_asset_entry(t, e.key), &e) << e.key;
  }
  const auto r = qa::serve_asset(t, "app://quillastro.localhost/", qa::kPageOrigin);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/html");
  // Compares addresses: the manifest must refer to this same table and not to a copy.
  EXPECT_EQ(qa::build_app_manifest().assets, &t);
}
