// The scaler every frame at another size goes through: the sizes offered,
// the scale libjpeg decodes at, and the pixels, judged against an area
// average in double precision (support/picture_compare.h), which shares no
// code with it.

#include "frames/frame_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/picture_compare.h"

namespace ovix::test {
namespace {

std::string SizeText(FrameSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::string LadderText(const std::vector<FrameSize>& sizes) {
  std::string text;
  for (FrameSize s : sizes) text += (text.empty() ? "" : " ") + SizeText(s);
  return text;
}

TEST(FrameScale, SizeLadderHalvesTheWidthDownToTheSmallest) {
  struct Case {
    FrameSize full;
    unsigned smallest;
    const char* ladder;
  };
  const Case cases[] = {
      {{1920, 1440}, 320, "1920x1440 960x720 480x360"},  // 240 is below 320
      {{1280, 960}, 320, "1280x960 640x480 320x240"},    // 320 itself is offered
      {{640, 480}, 320, "640x480 320x240"},
      {{600, 400}, 320, "600x400"},  // narrower than twice the smallest
      {{200, 100}, 320, "200x100"},  // narrower than the smallest: only itself
      // 683 and 341.5 round to the nearest even widths; 384.56 and 192.28 to
      // the nearest even heights.
      {{1366, 768}, 320, "1366x768 684x384 342x192"},
      // 375 lies halfway between 374 and 376 and rounds up.
      {{4000, 3000}, 320, "4000x3000 2000x1500 1000x750 500x376"},
      // A panorama: 125 rounds up to 126; 3000 / 8 = 375 up to 376, whose
      // height 62.67 is nearest 62.
      {{3000, 500}, 320, "3000x500 1500x250 750x126 376x62"},
      // Another smallest: 135 is odd and goes to 136, 67.5 is nearest 68.
      {{1920, 1080}, 100, "1920x1080 960x540 480x270 240x136 120x68"},
      {{1920, 1080}, 1000, "1920x1080"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LadderText(SizeLadder(c.full, c.smallest)), c.ladder) << SizeText(c.full);
}

TEST(FrameScale, EvenHeightForWidthRoundsToTheNearestEvenNumber) {
  struct Case {
    FrameSize full;
    unsigned width, height;
  };
  const Case cases[] = {
      {{1920, 1440}, 1600, 1200},  // exact
      {{1920, 1080}, 1600, 900},   // exact, and even
      {{1366, 768}, 1000, 562},    // 562.2
      {{1001, 751}, 500, 376},     // 375.12: 376 is nearer than 374
      {{1000, 750}, 100, 76},      // 75: halfway, up
      {{4000, 10}, 16, 2},         // 0.04: never below 2
  };
  for (const Case& c : cases)
    EXPECT_EQ(EvenHeightForWidth(c.full, c.width), c.height)
        << SizeText(c.full) << " to " << c.width;
}

// Photographic content: smooth shading, texture on a scale of a few pixels
// and a little noise, so that a resampling shifted by a pixel, or weights
// that are off, show in the PSNR.
RgbImage Photo(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{3} * static_cast<unsigned>(width * height));
  unsigned state = 12345;
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  std::uint8_t* p = image.pixels.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 3) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 7) - 3;
      const int shade = 40 + 150 * x / width + 50 * y / height;
      const int texture = static_cast<int>(30 * std::sin(x * 0.7) * std::cos(y * 0.45));
      const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                        (height / 4) * (height / 4);
      p[0] = clamp(shade + texture + noise);
      p[1] = clamp(disc ? 230 : shade / 2 + noise * 2);
      p[2] = clamp(220 - shade / 3 + texture - noise);
    }
  return image;
}

RgbImage BoxFilter(const RgbImage& in, FrameSize size) {
  return AreaAverage(in, static_cast<int>(size.width), static_cast<int>(size.height));
}

Bytes JpegOf(const RgbImage& image, JpegFlavour flavour = JpegFlavour::kBaseline) {
  const std::string file = JpegFixture(image, flavour, 95);
  return Bytes(file.begin(), file.end());
}

TEST(FrameScale, ScaleImageAveragesTheAreaOfEachPixel) {
  const RgbImage photo = Photo(240, 180);
  // Halves, thirds, uneven ratios, odd sides, one side alone, to 1 x 1.
  const FrameSize sizes[] = {{120, 90}, {80, 60},  {100, 75}, {37, 23},
                             {240, 90}, {77, 180}, {1, 1}};
  for (FrameSize size : sizes) {
    RgbImage out;
    std::string err;
    ASSERT_TRUE(ScaleImage(photo, size, &out, &err)) << err;
    EXPECT_EQ(out.width, static_cast<int>(size.width));
    EXPECT_EQ(out.height, static_cast<int>(size.height));
    // The same filter in fixed point: only rounding differs.
    EXPECT_GE(Psnr(out, BoxFilter(photo, size)), 45.0) << SizeText(size);
  }
}

TEST(FrameScale, ScaleImageInterpolatesWhereItGrows) {
  // A smooth picture sampled at each pixel's centre, so that any size of it
  // can be drawn directly and compared.
  auto smooth = [](int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
        image.pixels.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(6 * u))));
        image.pixels.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::cos(5 * v))));
        image.pixels.push_back(static_cast<std::uint8_t>(std::lround(255 * u * v)));
      }
    return image;
  };
  const FrameSize sizes[] = {{200, 150}, {301, 77}, {100, 600}};
  for (FrameSize size : sizes) {
    RgbImage out;
    std::string err;
    ASSERT_TRUE(ScaleImage(smooth(100, 75), size, &out, &err)) << err;
    EXPECT_EQ(out.width, static_cast<int>(size.width));
    EXPECT_EQ(out.height, static_cast<int>(size.height));
    EXPECT_GE(Psnr(out, smooth(static_cast<int>(size.width), static_cast<int>(size.height))), 35.0)
        << SizeText(size);
  }
}

TEST(FrameScale, FlatPicturesStayExactlyFlat) {
  RgbImage flat;
  flat.width = 97;
  flat.height = 61;
  for (int i = 0; i < 97 * 61; ++i) flat.pixels.insert(flat.pixels.end(), {255, 0, 17});
  for (FrameSize size : {FrameSize{13, 7}, FrameSize{96, 60}, FrameSize{200, 61}}) {
    RgbImage out;
    std::string err;
    ASSERT_TRUE(ScaleImage(flat, size, &out, &err)) << err;
    for (std::size_t i = 0; i < out.pixels.size(); i += 3)
      ASSERT_EQ((std::vector<int>{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2]}),
                (std::vector<int>{255, 0, 17}))
          << SizeText(size) << " pixel " << i / 3;
  }
}

TEST(FrameScale, JpegDecodesAtTheSmallestScaleThatCoversTheSize) {
  // libjpeg's picture at 1/N is ceil(1001 / N) x ceil(751 / N): 501 x 376,
  // 251 x 188 and 126 x 94.
  const RgbImage photo = Photo(1001, 751);
  const Bytes jpeg = JpegOf(photo);
  struct Case {
    FrameSize size, decoded;
  };
  const Case cases[] = {
      {{1001, 751}, {1001, 751}},  // the full size
      {{501, 376}, {501, 376}},    // 1/2 exactly
      {{502, 376}, {1001, 751}},   // a pixel wider than 1/2: the whole picture
      {{501, 377}, {1001, 751}},   // a pixel taller
      {{320, 240}, {501, 376}},   {{251, 188}, {251, 188}},    // 1/4 exactly
      {{252, 100}, {501, 376}},   {{126, 94}, {126, 94}},      // 1/8, the smallest libjpeg has
      {{40, 30}, {126, 94}},      {{1200, 900}, {1001, 751}},  // larger than the picture: it grows
  };
  for (const Case& c : cases) {
    RgbImage out;
    FrameSize decoded;
    std::string err;
    ASSERT_TRUE(DecodeJpegScaled(jpeg, c.size, &out, &decoded, &err)) << err;
    EXPECT_EQ(SizeText(decoded), SizeText(c.decoded)) << "to " << SizeText(c.size);
    EXPECT_EQ(out.width, static_cast<int>(c.size.width));
    EXPECT_EQ(out.height, static_cast<int>(c.size.height));
    if (c.size.width <= 1001) {
      EXPECT_GE(Psnr(out, BoxFilter(photo, c.size)), 30.0) << "to " << SizeText(c.size);
    }
  }
}

TEST(FrameScale, ScaledDecodeMatchesAnAreaAverageOfTheSource) {
  // The ladder of a 4:3 frame, from a baseline and a progressive file.
  const RgbImage photo = Photo(960, 720);
  for (JpegFlavour flavour : {JpegFlavour::kBaseline, JpegFlavour::kProgressive}) {
    const Bytes jpeg = JpegOf(photo, flavour);
    for (FrameSize size : SizeLadder({960, 720}, 120)) {
      RgbImage out;
      std::string err;
      ASSERT_TRUE(DecodeJpegScaled(jpeg, size, &out, &err)) << err;
      EXPECT_GE(Psnr(out, BoxFilter(photo, size)), 30.0)
          << FlavourName(flavour) << " to " << SizeText(size);
    }
  }
}

TEST(FrameScale, ManyThreadsAtOnceGetWhatOneGets) {
  const Bytes jpeg = JpegOf(Photo(640, 480));
  const FrameSize sizes[] = {{320, 240}, {213, 160}, {100, 76}, {640, 480}};
  std::vector<RgbImage> alone(std::size(sizes));
  std::string err;
  for (std::size_t i = 0; i < alone.size(); ++i)
    ASSERT_TRUE(DecodeJpegScaled(jpeg, sizes[i], &alone[i], &err)) << err;
  std::vector<RgbImage> together(16);
  std::vector<std::string> errors(together.size());
  std::vector<bool> ok(together.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < together.size(); ++t)
    threads.emplace_back([&, t] {
      ok[t] = DecodeJpegScaled(jpeg, sizes[t % std::size(sizes)], &together[t], &errors[t]);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < together.size(); ++t) {
    ASSERT_TRUE(ok[t]) << errors[t];
    EXPECT_EQ(together[t].pixels, alone[t % std::size(sizes)].pixels) << "thread " << t;
  }
}

TEST(FrameScale, BadInputFailsWithTheReason) {
  const Bytes jpeg = JpegOf(Photo(64, 48));
  const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                     'R',  0,   0,   0,   8,    0,    0,    0,    8, 8, 2, 0,  0,   0};
  struct Case {
    const char* label;
    Bytes bytes;
    FrameSize size;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"no bytes", {}, {32, 24}, "not JPEG data"},
      {"a PNG file", png, {32, 24}, "not JPEG data"},
      {"a cut file", cut, {32, 24}, "Premature end of JPEG file"},
      {"a width of 0", jpeg, {0, 24}, "cannot scale to 0 x 24 pixels"},
      {"a height of 0", jpeg, {32, 0}, "cannot scale to 32 x 0 pixels"},
      {"a side past 65535", jpeg, {65536, 24}, "cannot scale to 65536 x 24 pixels"},
  };
  for (const Case& c : cases) {
    RgbImage out;
    std::string err;
    EXPECT_FALSE(DecodeJpegScaled(c.bytes, c.size, &out, &err)) << c.label;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.label << ": " << err;
  }

  RgbImage empty, short_ = Photo(8, 8), out;
  short_.pixels.pop_back();
  std::string err;
  for (const RgbImage* in : {&empty, &short_}) {
    EXPECT_FALSE(ScaleImage(*in, {4, 4}, &out, &err));
    EXPECT_NE(err.find("not as many as its sides say"), std::string::npos) << err;
  }
  EXPECT_FALSE(ScaleImage(Photo(8, 8), {4, 0}, &out, &err));
  EXPECT_NE(err.find("cannot scale to 4 x 0 pixels"), std::string::npos) << err;
}

}  // namespace
}  // namespace ovix::test
