#pragma once
// The picture type of frames/: RGB pixels, with no toolkit behind them.

#include <cstdint>
#include <utility>
#include <vector>

namespace ovix {

struct RgbImage {
  RgbImage() = default;
  RgbImage(int width, int height, std::vector<std::uint8_t> pixels)
      : width(width), height(height), pixels(std::move(pixels)) {}

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, 3 bytes a pixel, rows top to bottom, no padding
  /// One byte a pixel in the same order, straight (not premultiplied), 255
  /// opaque; empty for a picture without transparency. Only decoders fill
  /// it: a frame is finished (picture_finish.h) before it is scaled or encoded.
  std::vector<std::uint8_t> alpha;
};

}  // namespace ovix
