// Which way the surface moves between neighbouring views, on small drawn
// pictures: a textured object turning on a textured background that stays,
// a plain ball whose views are all alike, a blank frame, and pairs that
// disagree.

#include "web/drag_direction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ovix {
namespace {

std::uint8_t Noise(int x, int y, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h & 0xff);
}

// 160 x 120: a background of fine grain that never moves, and in the middle
// a box of coarse texture seen `turn` pixels further right; `plain` draws
// the box in one grey, as a plain ball looks from every side.
RgbImage View(int turn, bool plain = false) {
  RgbImage image{160, 120, std::vector<std::uint8_t>(160 * 120 * 3)};
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(60 + Noise(x, y, 1) % 20);
      if (x >= 40 && x < 120 && y >= 20 && y < 100)
        v = plain ? 150 : static_cast<std::uint8_t>(Noise((x - turn) / 4, y / 4, 2) % 200 + 30);
      for (int c = 0; c < 3; ++c) image.pixels[(y * 160 + x) * 3 + c] = v;
    }
  }
  return image;
}

RgbImage Blank() { return RgbImage{160, 120, std::vector<std::uint8_t>(160 * 120 * 3, 0)}; }

TEST(DragDirection, OnePairOfNeighbouringViews) {
  const struct {
    std::string label;
    RgbImage first, next;
    int shift;
  } cases[] = {
      {"the next column shows the surface 6 pixels further right", View(0), View(6), 1},
      {"... 3 pixels further left", View(10), View(7), -1},
      {"a plain ball: every view alike", View(0, true), View(6, true), 0},
      {"a blank frame", Blank(), Blank(), 0},
      {"the same view twice", View(4), View(4), 0},
      {"views of different sizes", View(0),
       RgbImage{80, 60, std::vector<std::uint8_t>(80 * 60 * 3)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SurfaceShift(c.first, c.next), c.shift) << c.label;
}

TEST(DragDirection, PairsAgreeOrSayNothing) {
  const struct {
    std::string label;
    std::vector<RgbImage> pairs;
    int shift;
  } cases[] = {
      {"all right", {View(0), View(5), View(20), View(25), View(40), View(45)}, 1},
      {"all left", {View(5), View(0), View(25), View(20)}, -1},
      {"right, and one blank pair", {View(0), View(5), View(20), View(25), Blank(), Blank()}, 1},
      {"half each way", {View(0), View(5), View(25), View(20)}, 0},
      {"mostly blank", {View(0), View(5), Blank(), Blank(), Blank(), Blank()}, 0},
      {"none", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SurfaceShift(c.pairs), c.shift) << c.label;
}

}  // namespace
}  // namespace ovix
