// web/dist (or a fixture folder) -> one Brotli blob + the perfect-hash table,
// as a small C++ source that pulls the blob in with .incbin.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "assets/phf.hpp"
#include "common.hpp"

namespace qagen {
namespace {

namespace fs = std::filesystem;

struct File {
  std::string key;  // "/assets/x.js"
  fs::path path;
  std::string plain;
  std::string brotli;
};

std::string hex(const unsigned char* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

BrotliEncoderMode mode_for(const std::string& key) {
  const std::string ext = lower(fs::path(key).extension().string());
  if (ext == ".ttf" || ext == ".otf" || ext == ".woff") return BROTLI_MODE_FONT;
  if (ext == ".js" || ext == ".mjs" || ext == ".css" || ext == ".html" || ext == ".svg" || ext == ".txt" ||
      ext == ".json" || ext == ".map")
    return BROTLI_MODE_TEXT;
  return BROTLI_MODE_GENERIC;
}

// A window larger than the file gains nothing and makes the decoder's ring
// buffer bigger: the smallest window that still covers the whole file.
int fitted_window(std::size_t size, int lgwin) {
  while (lgwin > BROTLI_MIN_WINDOW_BITS && (std::size_t{1} << (lgwin - 1)) - 16 >= size) --lgwin;
  return lgwin;
}

std::string compress(const std::string& in, int quality, int lgwin, BrotliEncoderMode mode) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 1024, '\0');
  std::size_t out_len = out.size();
  if (!BrotliEncoderCompress(quality, lgwin, mode, in.size(), reinterpret_cast<const uint8_t*>(in.data()), &out_len,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw Error("Brotli compression failed");
  out.resize(out_len);
  return out;
}

void verify(const File& f) {
  std::string back(f.plain.size(), '\0');
  std::size_t len = back.size();
  if (BrotliDecoderDecompress(f.brotli.size(), reinterpret_cast<const uint8_t*>(f.brotli.data()), &len,
                              reinterpret_cast<uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      len != f.plain.size() || back != f.plain)
    throw Error("Brotli round trip failed for " + f.key);
}

}  // namespace

int gen_assets(const Args& a) {
  if (sodium_init() < 0) throw Error("libsodium failed to initialise");
  const fs::path dist = a.get("dist");
  const fs::path out_cpp = a.get("out-cpp");
  const fs::path out_bin = a.get("out-bin");
  const std::string symbol = a.get("symbol");
  const std::string ns = a.get("namespace");
  const std::string fn = a.get("function");
  const int quality = std::stoi(a.get("quality", "11"));
  const int lgwin = std::stoi(a.get("lgwin", "22"));
  const std::string cache = a.get("cache", "");
  unsigned jobs = static_cast<unsigned>(std::stoul(a.get("jobs", "0")));
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());

  std::vector<File> files;
  if (fs::is_directory(dist)) {
    for (const auto& e : fs::recursive_directory_iterator(dist, fs::directory_options::follow_directory_symlink)) {
      if (!e.is_regular_file()) continue;
      File f;
      f.path = e.path();
      f.key = "/" + fs::relative(e.path(), dist).generic_string();
      files.push_back(std::move(f));
    }
  } else {
    std::fprintf(stderr, "qa_gen: warning: %s does not exist; the asset table is empty\n", dist.string().c_str());
  }
  std::sort(files.begin(), files.end(), [](const File& x, const File& y) { return x.key < y.key; });

  // Compress in parallel; a content-addressed cache skips unchanged files.
  std::atomic<std::size_t> next{0};
  std::mutex err_mu;
  std::string err;
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next++;
      if (i >= files.size()) return;
      try {
        File& f = files[i];
        f.plain = read_file(f.path);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(f.plain.data()), f.plain.size());
        const BrotliEncoderMode mode = mode_for(f.key);
        const int window = fitted_window(f.plain.size(), lgwin);
        fs::path cached;
        if (!cache.empty()) {
          cached = fs::path(cache) / (hex(digest, sizeof digest) + "-q" + std::to_string(quality) + "-w" +
                                      std::to_string(window) + "-m" + std::to_string(int(mode)) + ".br");
          std::error_code ec;
          if (fs::exists(cached, ec)) f.brotli = read_file(cached);
        }
        if (f.brotli.empty()) {
          f.brotli = compress(f.plain, quality, window, mode);
          if (!cached.empty()) write_file(cached, f.brotli);
        }
        verify(f);
      } catch (const std::exception& e) {
        std::lock_guard lk(err_mu);
        err = e.what();
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::min<std::size_t>(jobs, std::max<std::size_t>(files.size(), 1)); ++t)
    pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  if (!err.empty()) throw Error(err);

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const auto table = qa::phf_generate(keys);
  if (!table) throw Error("no perfect hash found (duplicate keys?)");

  // Blob: the streams in slot order.
  std::string blob;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // per slot
  for (std::uint32_t idx : table->slots) {
    ranges.emplace_back(blob.size(), files[idx].brotli.size());
    blob += files[idx].brotli;
  }
  write_file(out_bin, blob);

  // Content-security hashes of the scripts, by file name without regard to case.
  std::vector<const File*> scripts;
  for (const auto& f : files) {
    const std::string ext = fs::path(f.key).extension().string();
    if (ext == ".js" || ext == ".mjs") scripts.push_back(&f);
  }
  std::sort(scripts.begin(), scripts.end(), [](const File* x, const File* y) {
    const auto nx = lower(fs::path(x->key).filename().string()), ny = lower(fs::path(y->key).filename().string());
    return nx != ny ? nx < ny : x->key < y->key;
  });

  std::string bin_abs = fs::absolute(out_bin).string();
  std::string bin_esc;
  for (char c : bin_abs) {
    if (c == '"' || c == '\\') bin_esc += '\\';
    bin_esc += c;
  }
  const std::size_t blob_decl = std::max<std::size_t>(blob.size(), 1);
  std::uint64_t plain_total = 0;
  for (const auto& f : files) plain_total += f.plain.size();

  std::ostringstream o;
  o << "// Generated by tools/qa_gen from " << dist.generic_string() << ": " << files.size() << " files, "
    << blob.size() << " Brotli bytes for " << plain_total << " plain bytes. Do not edit.\n"
    << "#include <cstdint>\n#include <string_view>\n\n#include \"assets/embedded_assets.hpp\"\n\n"
    << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "[" << blob_decl
    << "];\n\n"
    << "// The compressed streams, in slot order, straight from the .bin file.\n"
    << "__asm__(\n"
    << "    \".pushsection .rodata." << symbol << ",\\\"a\\\",@progbits\\n\"\n"
    << "    \".balign 16\\n\"\n"
    << "    \".globl " << symbol << "\\n\"\n"
    << "    \".hidden " << symbol << "\\n\"\n"
    << "    \".type " << symbol << ", @object\\n\"\n"
    << "    \"" << symbol << ":\\n\"\n";
  if (blob.empty()) {
    o << "    \".byte 0\\n\"\n";
  } else {
    // The path inside the assembler string: escape for both C++ and the assembler.
    std::string asm_path;
    for (char c : bin_esc) {
      if (c == '"' || c == '\\') asm_path += '\\';
      asm_path += c;
    }
    o << "    \".incbin \\\"" << asm_path << "\\\"\\n\"\n";
  }
  o << "    \".size " << symbol << ", .-" << symbol << "\\n\"\n"
    << "    \".popsection\\n\");\n\n"
    << "namespace {\n\n";
  std::string disps = "{}", entries = "{}", csp = "{}";
  if (!files.empty()) {
    o << "constexpr std::pair<std::uint32_t, std::uint32_t> kDisplacements[] = {";
    for (std::size_t i = 0; i < table->displacements.size(); ++i)
      o << (i % 6 == 0 ? "\n   " : "") << " {" << table->displacements[i].first << "u, "
        << table->displacements[i].second << "u},";
    o << "\n};\n\n";
    o << "constexpr qa::AssetEntry kEntries[] = {\n";
    for (std::size_t s = 0; s < table->slots.size(); ++s) {
      const File& f = files[table->slots[s]];
      o << "    {" << cpp_string(f.key) << ", {" << symbol << " + " << ranges[s].first << ", " << ranges[s].second
        << "u}, " << f.plain.size() << "u},\n";
    }
    o << "};\n\n";
    disps = "kDisplacements";
    entries = "kEntries";
  }
  if (!scripts.empty()) {
    o << "constexpr std::string_view kCspScriptHashes[] = {\n";
    for (const File* f : scripts) {
      unsigned char digest[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(f->plain.data()), f->plain.size());
      o << "    \"'sha256-" << base64(digest, sizeof digest) << "'\",  // " << fs::path(f->key).filename().string()
        << "\n";
    }
    o << "};\n\n";
    csp = "kCspScriptHashes";
  }
  char key_hex[32];
  std::snprintf(key_hex, sizeof key_hex, "0x%016llxULL", static_cast<unsigned long long>(table->hash_key));
  o << "constexpr qa::EmbeddedAssets kTable{" << key_hex << ", " << disps << ", " << entries << ", " << csp
    << "};\n\n}  // namespace\n\n"
    << "namespace " << ns << " {\nconst qa::EmbeddedAssets& " << fn << "() { return kTable; }\n}  // namespace " << ns
    << "\n";
  write_file(out_cpp, o.str());
  std::printf("qa_gen: %zu assets, %zu Brotli bytes for %llu plain bytes (%.1f %%), hash key %s, %zu displacements\n",
              files.size(), blob.size(), static_cast<unsigned long long>(plain_total),
              plain_total ? 100.0 * double(blob.size()) / double(plain_total) : 0.0, key_hex,
              table->displacements.size());
  return 0;
}

}  // namespace qagen
