// assets_bench: figures for the embedded web assets. Not a test.
//   - lookup + decompression of the largest script per request, against a plain
//     one-shot Brotli decode of the same bytes (ratio);
//   - the perfect-hash lookup alone;
//   - the embedded size and the compressed/plain ratio.
// Usage: assets_bench [seconds-per-measurement (default 1)]
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/embedded_assets.hpp"
#include "manifest/manifest.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Durations of one measure call, in microseconds. The warm-up calls are not counted in runs.
struct Timing {
  double median_us = 0, mean_us = 0, min_us = 0;
  std::size_t runs = 0;
};

// Calls f until the time budget is spent and at least five samples exist. A closure that takes 2 s
// under a budget of 1 s still runs five times, so the sample vector is not empty when the median
// and the minimum are read.
template <class F>
Timing measure(double seconds, F&& f) {
  for (int i = 0; i < 3; ++i) f();  // warm up
  std::vector<double> us;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end || us.size() < 5) {
    const auto t0 = Clock::now();
    f();
    // The second clock reading is taken before push_back runs, so growth of the vector is not part
    // of the sample.
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  Timing t;
  t.runs = us.size();
  // For an even count this is the upper of the two middle samples: with 6 runs, index 3, the
  // fourth smallest.
  t.median_us = us[us.size() / 2];
  t.min_us = us.front();
  double sum = 0;
  for (double v : us) sum += v;
  t.mean_us = sum / double(us.size());
  return t;
}

void print(const char* what, const Timing& t) {
  std::printf("  %-44s median %10.1f us   mean %10.1f us   min %10.1f us   (%zu runs)\n", what, t.median_us, t.mean_us,
              t.min_us, t.runs);
}

// The timed closures store their results here. A volatile write is a visible effect, so the
// compiler cannot drop the work as unused.
volatile std::size_t g_sink;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  const qa::EmbeddedAssets& table = qa::embedded_assets();
  std::printf("Embedded web assets\n");
  std::printf("  entries                 %zu (%zu displacement pairs, hash key 0x%016llx)\n", table.size(),
              table.displacements.size(), static_cast<unsigned long long>(table.hash_key));
  const double comp = double(table.compressed_bytes()), plain = double(table.plain_bytes());
  std::printf("  embedded (compressed)   %llu bytes (%.2f MiB)\n",
              static_cast<unsigned long long>(table.compressed_bytes()), comp / 1048576.0);
  std::printf("  plain                   %llu bytes (%.2f MiB)\n", static_cast<unsigned long long>(table.plain_bytes()),
              plain / 1048576.0);
  std::printf("  compressed / plain      %.1f %%\n", plain > 0 ? 100.0 * comp / plain : 0.0);
  std::error_code ec;
  const auto self = std::filesystem::file_size("/proc/self/exe", ec);
  if (!ec)
    std::printf("  this executable         %llu bytes (the table is in it)\n", static_cast<unsigned long long>(self));
  // Drops the program name and its directory: build/bench/assets_bench leads to build/quillastro.
  // When the size cannot be read, ec is set and the line is left out.
  const std::filesystem::path app = std::filesystem::path(argv[0]).parent_path().parent_path() / "quillastro";
  const auto app_size = std::filesystem::file_size(app, ec);
  if (!ec) std::printf("  %s  %llu bytes\n", app.string().c_str(), static_cast<unsigned long long>(app_size));

  const qa::AssetEntry* largest = nullptr;
  // The strict comparison keeps the first of several scripts of equal size.
  for (const auto& e : table.entries)
    if (e.key.ends_with(".js") && (!largest || e.plain_size > largest->plain_size)) largest = &e;
  if (!largest) {
    std::printf("No script in the table (web/dist was empty at build time): nothing to time.\n");
    return 0;
  }
  std::printf("\nLargest script %.*s: %llu plain bytes, %zu Brotli bytes (%.1f %%)\n", int(largest->key.size()),
              largest->key.data(), static_cast<unsigned long long>(largest->plain_size), largest->brotli.size(),
              100.0 * double(largest->brotli.size()) / double(largest->plain_size));

  const std::string key(largest->key);
  // The query makes the whole-request timing include the step that cuts it off again in
  // asset_request_path.
  const std::string uri = std::string(qa::kPageOrigin) + key + "?v=1";
  // Allocated once, outside the timing, so the baseline does not pay for its output buffer,
  // whereas lookup_asset builds a new string in each run.
  std::string plain_buf(largest->plain_size, '\0');

  const Timing plain_decode = measure(seconds, [&] {
    // Goes in as the capacity of the buffer and comes back as the decoded size, hence a fresh
    // value for each run.
    std::size_t len = plain_buf.size();
    if (BrotliDecoderDecompress(largest->brotli.size(), largest->brotli.data(), &len,
                                reinterpret_cast<uint8_t*>(plain_buf.data())) != BROTLI_DECODER_RESULT_SUCCESS)
      std::abort();
    g_sink = len;
  });
  const Timing lookup = measure(seconds, [&] {
    auto r = qa::lookup_asset(table, key);
    if (!r) std::abort();
    g_sink = r->size();
  });
  const Timing served = measure(seconds, [&] {
    auto r = qa::serve_asset(table, uri, qa::kPageOrigin);
    if (r.status != 200) std::abort();
    g_sink = r.body.size();
  });
  std::size_t n = 0;
  const auto t0 = Clock::now();
  // One lookup is too short to time by itself, so the clock is read once per 1000 lookups and the
  // total is divided by n.
  for (const auto end = t0 + std::chrono::duration<double>(seconds / 4); Clock::now() < end;)
    for (int i = 0; i < 1000; ++i, ++n) g_sink = reinterpret_cast<std::size_t>(qa::find_asset_entry(table, key));
  const double find_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(n);

  std::printf("  %-44s %10.1f ns\n", "perfect-hash lookup alone (hash + compare)", find_ns);
  print("plain Brotli decode (one shot, no lookup)", plain_decode);
  print("lookup + decompression (4 KiB buffers)", lookup);
  print("serve_asset (whole request)", served);
  std::printf("  ratio lookup+decompression / plain decode: %.2f (median), serve / plain decode: %.2f\n",
              lookup.median_us / plain_decode.median_us, served.median_us / plain_decode.median_us);
  // Bytes per microsecond equal millions of bytes per second: 500000 bytes in a median of 1000 us
  // give 500 MB/s.
  std::printf("  throughput of lookup+decompression: %.0f MB/s of plain bytes\n",
              double(largest->plain_size) / lookup.median_us);
  return 0;
}
