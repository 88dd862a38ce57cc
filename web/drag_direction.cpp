#include "web/drag_direction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ovix {
namespace {

// A pixel counts as moving when its brightness changes by more than this
// (of 255) between the two views; sensor noise stays below it.
constexpr float kMoved = 12.0f;
// Fewer moving pixels than this share of the picture say nothing.
constexpr double kLeastMoving = 0.005;
// The best shift one way must match this much better than any the other way.
constexpr double kClearer = 0.75;

struct Gray {
  int width = 0, height = 0;
  std::vector<float> value;
  float at(int x, int y) const { return value[static_cast<std::size_t>(y) * width + x]; }
};

Gray Brightness(const RgbImage& image) {
  Gray gray{image.width, image.height, {}};
  gray.value.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < gray.value.size(); ++i) {
    const std::uint8_t* p = &image.pixels[i * 3];
    gray.value[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  return gray;
}

}  // namespace

int SurfaceShift(const RgbImage& first, const RgbImage& next) {
  if (first.width != next.width || first.height != next.height || first.width < 16 ||
      first.height < 8 ||
      first.pixels.size() != static_cast<std::size_t>(first.width) * first.height * 3 ||
      next.pixels.size() != first.pixels.size())
    return 0;
  const Gray a = Brightness(first), b = Brightness(next);
  // Block matching over the pixels that moved: for each shift, how far the
  // first view's pixel is from the next view's pixel that many columns on.
  // The same pixels for every shift, inside the margin the shifts need.
  const int most = std::max(2, a.width / 5);
  std::vector<std::pair<int, int>> moving;
  for (int y = 0; y < a.height; ++y)
    for (int x = most; x < a.width - most; ++x)
      if (std::fabs(a.at(x, y) - b.at(x, y)) > kMoved) moving.emplace_back(x, y);
  if (moving.size() < kLeastMoving * a.width * a.height) return 0;

  std::vector<double> cost(2 * most + 1);
  for (int dx = -most; dx <= most; ++dx) {
    double sum = 0;
    for (const auto& [x, y] : moving) sum += std::fabs(a.at(x, y) - b.at(x + dx, y));
    cost[dx + most] = sum / moving.size();
  }
  const auto best = [&](int from, int to) {
    double least = std::numeric_limits<double>::infinity();
    for (int dx = from; dx <= to; ++dx) least = std::min(least, cost[dx + most]);
    return least;
  };
  const double right = best(1, most), left = best(-most, -1), still = cost[most];
  if (right < kClearer * std::min(left, still)) return 1;
  if (left < kClearer * std::min(right, still)) return -1;
  return 0;
}

int SurfaceShift(const std::vector<RgbImage>& pairs) {
  int right = 0, left = 0, count = 0;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2, ++count) {
    const int shift = SurfaceShift(pairs[i], pairs[i + 1]);
    right += shift > 0;
    left += shift < 0;
  }
  // Most pairs clear, and nearly all of those one way.
  if (right * 2 > count && left * 4 <= right) return 1;
  if (left * 2 > count && right * 4 <= left) return -1;
  return 0;
}

}  // namespace ovix
