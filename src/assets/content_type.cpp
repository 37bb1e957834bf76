// Content type of a served asset ("Content type"): a file-signature
// sniffer over the body's leading bytes, then the extension rules.
#include <array>
#include <cstring>

#include "assets/embedded_assets.hpp"

namespace qa {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Compares the bytes from off with sig, where a negative value matches any byte. The length is
// checked first, so a body that is too short is a plain mismatch and the callers need no size
// checks of their own.
bool at(Bytes b, std::size_t off, std::initializer_list<int> sig) {
  if (b.size() < off + sig.size()) return false;
  std::size_t i = off;
  for (int v : sig) {
    if (v >= 0 && b[i] != static_cast<std::uint8_t>(v)) return false;
    ++i;
  }
  return true;
}

// Text form of at, with the same rule for short bodies.
bool at_str(Bytes b, std::size_t off, std::string_view s) {
  if (b.size() < off + s.size()) return false;
  return std::memcmp(b.data() + off, s.data(), s.size()) == 0;
}

// ISO base media file ("ftyp" box at offset 4): the major brand decides.
std::string_view sniff_ftyp(Bytes b) {
  // Twelve bytes are the box size (4), "ftyp" (4) and the major brand (4).
  if (!at_str(b, 4, "ftyp") || b.size() < 12) return {};
  const std::string_view brand(reinterpret_cast<const char*>(b.data()) + 8, 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "mif1" || brand == "msf1")
    return "image/heif";
  // Brands are four bytes long and padded with spaces, so the spaces are part of the comparison.
  if (brand == "qt  ") return "video/quicktime";
  if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "video/x-m4v";
  if (brand == "M4A ") return "audio/m4a";
  if (brand == "3gp4" || brand == "3gp5" || brand == "3g2a") return "video/3gpp";
  if (brand == "crx ") return "image/x-canon-cr3";
  // The prefix test covers numbered brands such as mp41 and mp42.
  if (brand.substr(0, 3) == "mp4" || brand == "isom" || brand == "iso2" || brand == "avc1" || brand == "dash" ||
      brand == "mmp4" || brand == "MSNV" || brand == "NDAS" || brand == "F4V " || brand == "F4P ")
    return "video/mp4";
  return {};
}

std::string_view sniff_image(Bytes b) {
  if (at(b, 0, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (at(b, 0, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A})) return "image/jp2";
  if (at(b, 0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (at_str(b, 0, "GIF8")) return "image/gif";
  // RIFF is a shared container: the form type at offset 8 tells WebP from the AVI and WAVE files
  // that the later sniffers look for.
  if (at_str(b, 0, "RIFF") && at_str(b, 8, "WEBP")) return "image/webp";
  // CR2 files are TIFF files with "CR" at offset 8, so this test has to come before the general
  // TIFF one.
  if (at(b, 0, {'I', 'I', 0x2A, 0x00}) && at_str(b, 8, "CR")) return "image/x-canon-cr2";
  if (at(b, 0, {'I', 'I', 0x2A, 0x00}) || at(b, 0, {'M', 'M', 0x00, 0x2A})) return "image/tiff";
  if (at(b, 0, {'B', 'M'}) && at(b, 6, {0, 0, 0, 0})) return "image/bmp";  // reserved words are zero
  if (at(b, 0, {'I', 'I', 0xBC})) return "image/vnd.ms-photo";
  if (at_str(b, 0, "8BPS")) return "image/vnd.adobe.photoshop";
  if (at(b, 0, {0x00, 0x00, 0x01, 0x00})) return "image/vnd.microsoft.icon";
  if (at(b, 0, {0xFF, 0x0A}) || at(b, 0, {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}))
    return "image/jxl";
  // The brand may also name a video or audio type. That answer is dropped here and found again by
  // sniff_video or sniff_audio: "isom" gives video/mp4, which fails the image/ prefix.
  if (auto t = sniff_ftyp(b); t.starts_with("image/")) return t;
  return {};
}

std::string_view sniff_video(Bytes b) {
  if (auto t = sniff_ftyp(b); t.starts_with("video/")) return t;
  if (at(b, 0, {0x1A, 0x45, 0xDF, 0xA3})) {
    // Matroska or WebM: the DocType in the EBML header.
    const std::size_t lim = std::min<std::size_t>(b.size(), 64);
    // The search starts after the 4-byte magic and stays within the first 64 bytes. Without "webm"
    // there, the file counts as Matroska.
    for (std::size_t i = 4; i + 4 <= lim; ++i)
      if (std::memcmp(b.data() + i, "webm", 4) == 0) return "video/webm";
    return "video/x-matroska";
  }
  if (at_str(b, 0, "RIFF") && at_str(b, 8, "AVI ")) return "video/x-msvideo";
  if (at(b, 0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9})) return "video/x-ms-wmv";
  // The fourth byte must lie in 0xB0 to 0xBF, as in 00 00 01 BA. An icon begins 00 00 01 00 and
  // has already been taken by sniff_image.
  if (b.size() >= 4 && at(b, 0, {0x00, 0x00, 0x01}) && b[3] >= 0xB0 && b[3] <= 0xBF) return "video/mpeg";
  if (at(b, 0, {'F', 'L', 'V', 0x01})) return "video/x-flv";
  return {};
}

std::string_view sniff_audio(Bytes b) {
  if (at_str(b, 0, "MThd")) return "audio/midi";
  // Either an ID3 tag or, for files without one, the first two bytes of an MPEG audio frame. The
  // AAC test below uses other second bytes, F1 and F9, so the two do not overlap.
  if (at_str(b, 0, "ID3") || at(b, 0, {0xFF, 0xFB}) || at(b, 0, {0xFF, 0xF3}) || at(b, 0, {0xFF, 0xF2}))
    return "audio/mpeg";
  if (auto t = sniff_ftyp(b); t.starts_with("audio/")) return t;
  if (at_str(b, 0, "OggS")) return "audio/ogg";
  if (at_str(b, 0, "fLaC")) return "audio/x-flac";
  if (at_str(b, 0, "RIFF") && at_str(b, 8, "WAVE")) return "audio/x-wav";
  if (at_str(b, 0, "#!AMR\n")) return "audio/amr";
  if (at(b, 0, {0xFF, 0xF1}) || at(b, 0, {0xFF, 0xF9})) return "audio/aac";
  if (at_str(b, 0, "FORM") && at_str(b, 8, "AIFF")) return "audio/x-aiff";
  return {};
}

std::string_view sniff_font(Bytes b) {
  // Both WOFF versions share one type.
  if (at_str(b, 0, "wOFF") || at_str(b, 0, "wOF2")) return "application/font-woff";
  if (at(b, 0, {0x00, 0x01, 0x00, 0x00, 0x00})) return "application/font-sfnt";
  if (at(b, 0, {'O', 'T', 'T', 'O', 0x00})) return "application/font-sfnt";
  // Embedded OpenType: "LP" magic at 34 and a version at 8.
  if (b.size() > 35 && b[34] == 0x4C && b[35] == 0x50 &&
      (at(b, 8, {0x02, 0x00, 0x01}) || at(b, 8, {0x01, 0x00, 0x00}) || at(b, 8, {0x02, 0x00, 0x02})))
    return "application/vnd.ms-fontobject";
  return {};
}

std::string_view sniff_archive_or_doc(Bytes b) {
  if (at(b, 0, {'P', 'K', 0x03, 0x04})) {
    // A ZIP local file header is 30 bytes long, then comes the entry's name. An EPUB stores
    // "mimetype" first and uncompressed, so its name and content stand side by side from offset
    // 30.
    if (at_str(b, 30, "mimetypeapplication/epub+zip")) return "application/epub+zip";
    return "application/zip";
  }
  // An archive without entries starts with its end record (05 06), a split one with the marker 07
  // 08.
  if (at(b, 0, {'P', 'K', 0x05, 0x06}) || at(b, 0, {'P', 'K', 0x07, 0x08})) return "application/zip";
  // The magic sits inside the first 512-byte tar header, so a body under 262 bytes cannot match.
  if (at_str(b, 257, "ustar")) return "application/x-tar";
  if (at(b, 0, {'R', 'a', 'r', '!', 0x1A, 0x07})) return "application/vnd.rar";
  if (at(b, 0, {0x1F, 0x8B, 0x08})) return "application/gzip";
  if (at_str(b, 0, "BZh")) return "application/x-bzip2";
  if (at(b, 0, {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})) return "application/x-7z-compressed";
  if (at(b, 0, {0xFD, '7', 'z', 'X', 'Z', 0x00})) return "application/x-xz";
  if (at(b, 0, {0x28, 0xB5, 0x2F, 0xFD})) return "application/zstd";
  if (at_str(b, 0, "LZIP")) return "application/x-lzip";
  if (at(b, 0, {0x1F, 0xA0}) || at(b, 0, {0x1F, 0x9D})) return "application/x-compress";
  if (at_str(b, 0, "MSCF")) return "application/vnd.ms-cab-compressed";
  // Debian packages are ar archives too. The longer signature has to be tried first, or the next
  // line would claim them.
  if (at_str(b, 0, "!<arch>\ndebian")) return "application/vnd.debian.binary-package";
  if (at_str(b, 0, "!<arch>")) return "application/x-unix-archive";
  if (at(b, 0, {0xED, 0xAB, 0xEE, 0xDB})) return "application/x-rpm";
  if (at_str(b, 0, "%PDF")) return "application/pdf";
  if (at_str(b, 0, "{\\rtf")) return "application/rtf";
  if (at_str(b, 0, "%!")) return "application/postscript";
  if (at(b, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return "application/x-ole-storage";
  if (at_str(b, 0, "SQLite format 3")) return "application/vnd.sqlite3";
  if (at_str(b, 0, "CWS") || at_str(b, 0, "FWS")) return "application/x-shockwave-flash";
  // DICOM files open with a 128-byte preamble, which is skipped without being looked at.
  if (at_str(b, 128, "DICM")) return "application/dicom";
  return {};
}

std::string_view sniff_executable(Bytes b) {
  if (at(b, 0, {0x00, 'a', 's', 'm'})) return "application/wasm";
  if (at(b, 0, {0x7F, 'E', 'L', 'F'})) return "application/x-executable";
  if (at(b, 0, {'M', 'Z'})) return "application/vnd.microsoft.portable-executable";
  // Mach-O magics for 32 bits (CE) and 64 bits (CF), each in both byte orders.
  if (at(b, 0, {0xFE, 0xED, 0xFA, 0xCE}) || at(b, 0, {0xFE, 0xED, 0xFA, 0xCF}) || at(b, 0, {0xCE, 0xFA, 0xED, 0xFE}) ||
      at(b, 0, {0xCF, 0xFA, 0xED, 0xFE}))
    return "application/x-mach-binary";
  if (at(b, 0, {0xCA, 0xFE, 0xBA, 0xBE})) return "application/java";
  if (at(b, 0, {'d', 'e', 'x', '\n'})) return "application/vnd.android.dex";
  if (at(b, 0, {'B', 'C', 0xC0, 0xDE})) return "application/x-llvm";
  return {};
}

bool is_ws(std::uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// WHATWG MIME sniffing's HTML patterns: after leading white space, one of the
// tags (ASCII case-insensitive) followed by a tag-terminating byte (space or ">").
bool is_html(Bytes b) {
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  // Stops at b.size() for a body of white space alone; the length test below then rejects each
  // tag.
  std::size_t i = 0;
  while (i < b.size() && is_ws(b[i])) ++i;
  for (std::string_view tag : kTags) {
    // The extra byte is the terminator: "<p>" matches, a body that ends after "<p" does not.
    if (b.size() < i + tag.size() + 1) continue;
    bool eq = true;
    for (std::size_t k = 0; k < tag.size() && eq; ++k) {
      std::uint8_t c = b[i + k];
      // Only the body is folded to upper case, so entries of kTags must be written in upper case.
      if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
      eq = (c == static_cast<std::uint8_t>(tag[k]));
    }
    if (!eq) continue;
    // The terminator keeps short tags from matching longer ones: "<br>" fails against "<B" because
    // 'r' follows. The order of kTags therefore does not matter.
    const std::uint8_t t = b[i + tag.size()];
    if (t == 0x20 || t == 0x3E) return true;
  }
  return false;
}

std::string_view sniff_text(Bytes b) {
  if (is_html(b)) return "text/html";
  std::size_t i = 0;
  while (i < b.size() && is_ws(b[i])) ++i;
  // White space may come before the XML declaration, whereas "#!/" counts only at the very start.
  if (at_str(b, i, "<?xml")) return "text/xml";
  if (at_str(b, 0, "#!/")) return "text/x-shellscript";
  return {};
}

}  // namespace

// The first sniffer with an answer wins, so the order of this list is part of the result. Binary
// signatures come before the looser text patterns. An empty result means that nothing matched.
std::string_view sniff_mime_type(std::span<const std::uint8_t> bytes) {
  for (auto f :
       {sniff_image, sniff_video, sniff_audio, sniff_font, sniff_archive_or_doc, sniff_executable, sniff_text}) {
    if (auto t = f(bytes); !t.empty()) return t;
  }
  return {};
}

// The comparison is case-sensitive and unknown extensions count as HTML: "a/b.css" gives text/css,
// "a/b.CSS" gives text/html. Without a dot the whole path is taken as the extension, so "guide"
// also ends up as text/html.
std::string_view mime_from_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view ext = (dot == std::string_view::npos) ? path : path.substr(dot + 1);
  if (ext == "bin") return "application/octet-stream";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  return "text/html";
}

// The body's signature goes before the extension. If the index page is served for a missing
// "x.js", its doctype still yields text/html; a real script has no signature here and gets its
// type from ".js". SVG skips the sniffers because an image that opens with "<?xml" would otherwise
// be labelled text/xml.
std::string content_type_for(std::string_view body, std::string_view request_path) {
  const bool svg = request_path.size() >= 4 && request_path.substr(request_path.size() - 4) == ".svg";
  if (!svg) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const std::string_view sniffed = sniff_mime_type(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  }
  return std::string(mime_from_extension(request_path));
}

}  // namespace qa
