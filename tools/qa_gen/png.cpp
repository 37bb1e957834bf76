/*
 * Turns PNG bytes into rows of RGBA pixels. The chunk walk collects the header fields and joins
 * the image data, which is inflated in one call because a single zlib stream may span several
 * chunks. Each row is then unfiltered using the row before it and widened to four bytes a pixel.
 */
#include "png.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "common.hpp"

namespace qagen {
namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Picks the neighbour closest to a + b - c. Ties must favour a, then b, to match the encoder. With
// a=10, b=20, c=15 the estimate is 15, so c is returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

}  // namespace

RgbaImage decode_png(std::string_view file) {
  const auto* d = reinterpret_cast<const unsigned char*>(file.data());
  if (file.size() < 8 || std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0) throw Error("not a PNG file");
  std::size_t pos = 8;
  RgbaImage img;
  int color_type = -1;
  std::string idat;
  // Twelve bytes are the fixed cost of a chunk: length, type and checksum, four each.
  while (pos + 12 <= file.size()) {
    const std::uint32_t len = be32(d + pos);
    const std::string_view type(file.data() + pos + 4, 4);
    if (pos + 12 + len > file.size()) throw Error("truncated PNG chunk");
    const unsigned char* body = d + pos + 8;
    if (type == "IHDR") {
      img.width = be32(body);
      img.height = be32(body + 4);
      const int depth = body[8];
      color_type = body[9];
      if (depth != 8 || (color_type != 6 && color_type != 2) || body[12] != 0)
        throw Error("PNG must be 8-bit RGB(A), not interlaced");
    } else if (type == "IDAT") {
      idat.append(reinterpret_cast<const char*>(body), len);
    } else if (type == "IEND") {
      break;
    }
    pos += 12 + len;
  }
  const int channels = color_type == 6 ? 4 : 3;
  const std::size_t stride = std::size_t(img.width) * channels;
  // Each row carries one leading filter byte: 32 x 32 RGBA needs (128 + 1) * 32 = 4128 bytes, and
  // any other inflated size is rejected.
  std::vector<unsigned char> raw((stride + 1) * img.height);
  uLongf raw_len = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
          Z_OK ||
      raw_len != raw.size())
    throw Error("PNG image data does not inflate");
  // The zeroed row stands in for the missing row above the first one.
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  img.rgba.reserve(std::size_t(img.width) * img.height * 4);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    const unsigned char* line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= std::size_t(channels) ? cur[x - channels] : 0;
      const int b = prev[x];
      const int c = x >= std::size_t(channels) ? prev[x - channels] : 0;
      int v = line[1 + x];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: throw Error("bad PNG filter");
      }
      // Sums wrap modulo 256, as the filters require: 200 + 100 is stored as 44.
      cur[x] = static_cast<unsigned char>(v);
    }
    for (std::uint32_t x = 0; x < img.width; ++x) {
      img.rgba.insert(img.rgba.end(), cur.begin() + x * channels, cur.begin() + x * channels + 3);
      img.rgba.push_back(channels == 4 ? cur[x * channels + 3] : 255);
    }
    // The finished row becomes the reference for the next; the old one is overwritten.
    std::swap(prev, cur);
  }
  return img;
}

}  // namespace qagen
