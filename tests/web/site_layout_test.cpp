// The sizes a site offers frames in: the halving ladder with one size of about
// two thirds of the movie's width between its own size and its half.

#include "web/site_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix {
namespace {

std::string Text(const std::vector<FrameSize>& sizes) {
  std::string text;
  for (const FrameSize& s : sizes)
    text += (text.empty() ? "" : ", ") + std::to_string(s.width) + "x" + std::to_string(s.height);
  return text;
}

TEST(SiteLayout, SizesAddTwoThirdsBetweenTheMoviesSizeAndItsHalf) {
  const struct {
    FrameSize full;
    const char* sizes;
  } cases[] = {
      {{1920, 1440}, "1920x1440, 1280x960, 960x720, 480x360"},
      {{1920, 1080}, "1920x1080, 1280x720, 960x540, 480x270"},
      {{1280, 960}, "1280x960, 854x640, 640x480, 320x240"},
      {{720, 480}, "720x480, 480x320, 360x240"},
      {{640, 480}, "640x480, 426x320, 320x240"},
      {{480, 360}, "480x360"},  // no half of 320 or more: one size
      {{320, 240}, "320x240"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(SiteSizes(c.full)), c.sizes) << c.full.width;
}

}  // namespace
}  // namespace ovix
