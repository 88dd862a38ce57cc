#pragma once
// Pictures judged against each other: an exact area average to compare a
// scaler with, and the PSNR of one picture against another. Written plainly
// in doubles, sharing no code with the scaler in frames/; header-only, so
// that the benchmark uses the same measure as the tests.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frames/rgb_image.h"

namespace ovix::test {

/// `in` shrunk to `width` x `height`, each output pixel the mean of the
/// input area it covers.
inline RgbImage AreaAverage(const RgbImage& in, int width, int height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  const double sx = double(in.width) / width, sy = double(in.height) / height;
  for (int oy = 0; oy < height; ++oy)
    for (int ox = 0; ox < width; ++ox) {
      const double x0 = ox * sx, x1 = x0 + sx, y0 = oy * sy, y1 = y0 + sy;
      double sum[3] = {0, 0, 0};
      for (int y = static_cast<int>(y0); y < y1 && y < in.height; ++y)
        for (int x = static_cast<int>(x0); x < x1 && x < in.width; ++x) {
          const double w = (std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                           (std::min(y1, y + 1.0) - std::max(y0, double(y)));
          for (int c = 0; c < 3; ++c)
            sum[c] += w * in.pixels[std::size_t(3) * static_cast<std::size_t>(y * in.width + x) +
                                    static_cast<std::size_t>(c)];
        }
      for (double s : sum)
        out.pixels.push_back(static_cast<std::uint8_t>(std::lround(s / (sx * sy))));
    }
  return out;
}

/// The peak signal-to-noise ratio of `a` against `b` in dB over all three
/// channels: 99 for equal pixels, 0 when the two differ in size or are empty.
inline double Psnr(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() ||
      a.pixels.empty())
    return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - b.pixels[i];
    squares += d * d;
  }
  const double mse = squares / double(a.pixels.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace ovix::test
