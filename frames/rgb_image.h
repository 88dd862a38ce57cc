#pragma once
// The picture type of frames/: RGB pixels, with no toolkit behind them.

#include <cstdint>
#include <vector>

namespace ovix {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, 3 bytes a pixel, rows top to bottom, no padding
};

}  // namespace ovix
