#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qagen {

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel
};

// Decodes an 8-bit RGBA or RGB, non-interlaced PNG (throws otherwise).
RgbaImage decode_png(std::string_view file);

}  // namespace qagen
