// The settings of the frames: their JPEG quality, as the quantisation tables
// in the frames show it; their width, as the frames' size and pictures show
// it; and the flips, as the order of the frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collect/dir_walk.h"
#include "convert/conversion.h"
#include "frames/image_decode.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_compare.h"
#include "support/test_frames.h"
#include "support/written_movie.h"

namespace ovix::test {
namespace {

class FrameSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(m_tmp);
    MakeDirs(m_images);
  }

  // Photo `i`: a drawn frame with the soft edges a lens gives.
  static RgbImage Photo(int width, int height, int i) { return Blurred(DrawFrame(width, height, i)); }

  // Each pixel the mean of the 5 x 5 around it, clamped at the edges.
  static RgbImage Blurred(const RgbImage& in) {
    RgbImage out = in;
    for (int y = 0; y < in.height; ++y)
      for (int x = 0; x < in.width; ++x)
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
              const int sx = std::clamp(x + dx, 0, in.width - 1);
              const int sy = std::clamp(y + dy, 0, in.height - 1);
              sum += in.pixels[3 * (std::size_t(sy) * in.width + sx) + c];
            }
          out.pixels[3 * (std::size_t(y) * in.width + x) + c] = std::uint8_t((sum + 12) / 25);
        }
    return out;
  }

  // Four photos v0 .. v3 of `width` x `height`, as PNG or JPEG (quality 95,
  // full chroma, as cameras write them).
  void AddPhotos(int width, int height, bool jpeg) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = m_images + "/v" + std::to_string(i);
      if (jpeg)
        WriteFile(name + ".jpg",
                  JpegFixture(Photo(width, height, i), JpegFlavour::kFullChroma, 95));
      else
        WriteFile(name + ".png", EncodePhoto(Photo(width, height, i), PhotoFormat::kPng));
    }
  }

  // The movie of the photos in 2 rows, with `settings`.
  WrittenMovie Convert(const MovieSettings& settings) {
    ScopedEnv tmpdir("TMPDIR", m_tmp);
    ConversionOptions options;
    options.settings = settings;
    std::string err;
    const std::string output = m_root / "output.mov";
    EXPECT_TRUE(ConvertToMovie(ScanImageFiles(m_images), 2, output, options, &err)) << err;
    return WrittenMovie(ReadFile(output));
  }

  static std::vector<std::string> Frames(const WrittenMovie& movie) {
    std::vector<std::string> frames;
    for (const FrameSample& s : movie.Samples(3)) frames.push_back(movie.Bytes(s.offset, s.size));
    return frames;
  }

  // The 64 values of the first quantisation table (8-bit, table 0) in `jpeg`, in zigzag order.
  static std::string FirstQuantisationTable(const std::string& jpeg) {
    const std::size_t dqt = jpeg.find("\xFF\xDB");
    if (dqt == std::string::npos || dqt + 5 + 64 > jpeg.size()) return "no DQT";
    if (jpeg[dqt + 4] != '\0') return "not an 8-bit table 0";
    return jpeg.substr(dqt + 5, 64);
  }

  ScopedTempDir m_root;
  const std::string m_tmp = m_root / "tmp";
  const std::string m_images = m_root / "images";
};

TEST_F(FrameSettings, QualityIsTheQuantisationOfEveryFrame) {
  AddPhotos(48, 32, false);
  struct Case {
    int quality;
    const char* luminance;  // the first table's 64 values, in zigzag order
  };
  const std::vector<Case> cases = {
      // Quality 50 is the example luminance table of the JPEG standard as it is.
      {50,
       "10 0B 0C 0E 0C 0A 10 0E 0D 0E 12 11 10 13 18 28 1A 18 16 16 18 31 23 25 1D 28 3A 33 3D "
       "3C 39 33 38 37 40 48 5C 4E 40 44 57 45 37 38 50 6D 51 57 5F 62 67 68 67 3E 4D 71 79 70 "
       "64 78 5C 65 67 63"},
      // Quality 100 scales every value to 1.
      {100,
       "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 "
       "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 "
       "01 01 01 01 01 01"},
  };
  for (const Case& c : cases) {
    MovieSettings settings;
    settings.quality = c.quality;
    const std::vector<std::string> frames = Frames(Convert(settings));
    ASSERT_EQ(frames.size(), 4u);
    for (const std::string& frame : frames)
      EXPECT_EQ(Hex(FirstQuantisationTable(frame)), Hex(ExpectedBytes(c.luminance)))
          << "quality " << c.quality;
  }
}

TEST_F(FrameSettings, WidthScalesEveryFrameToTheEvenHeightOfItsAspect) {
  struct Case {
    int photoWidth, photoHeight;
    bool jpeg;
    unsigned width, height;
  };
  const std::vector<Case> cases = {
      {320, 240, true, 72, 54},    // a JPEG shrunk while it decodes (1/4 covers 72), then resampled
      {320, 240, true, 320, 240},  // the photos' own width
      {300, 199, false, 100, 66},  // 66.33: to the nearest even height
      {301, 200, false, 151, 100},  // 100.33 rounds to 100
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.photoWidth) + "x" + std::to_string(c.photoHeight) +
                              (c.jpeg ? " JPEG" : " PNG") + " to " + std::to_string(c.width);
    for (const std::string& name : ListDir(m_images)) std::remove((m_images + "/" + name).c_str());
    AddPhotos(c.photoWidth, c.photoHeight, c.jpeg);
    MovieSettings settings;
    settings.width = c.width;
    settings.quality = 100;  // so that the pictures show the scaling more than the encoding
    const WrittenMovie movie = Convert(settings);
    // The image track's header and sample description carry the size.
    const FileAtom& tkhd = movie.Get("moov/trak[3]/tkhd");
    EXPECT_EQ(movie.U32(tkhd.offset + 84), c.width << 16) << label;
    EXPECT_EQ(movie.U32(tkhd.offset + 88), c.height << 16) << label;
    const FileAtom& stsd = movie.Get("moov/trak[3]/mdia/minf/stbl/stsd");
    EXPECT_EQ(movie.U16(stsd.offset + 16 + 32), c.width) << label;
    EXPECT_EQ(movie.U16(stsd.offset + 16 + 34), c.height) << label;

    const std::vector<std::string> frames = Frames(movie);
    ASSERT_EQ(frames.size(), 4u) << label;
    for (int i = 0; i < 4; ++i) {
      RgbImage frame;
      std::string reason;
      ASSERT_TRUE(DecodeImageBytes(AsBytes(frames[static_cast<std::size_t>(i)]), &frame, &reason))
          << reason;
      EXPECT_EQ(frame.width, static_cast<int>(c.width)) << label;
      EXPECT_EQ(frame.height, static_cast<int>(c.height)) << label;
      // Against the drawn picture, shrunk by an exact area average.
      const RgbImage reference = AreaAverage(Photo(c.photoWidth, c.photoHeight, i),
                                             static_cast<int>(c.width), static_cast<int>(c.height));
      EXPECT_GE(Psnr(frame, reference), 30.0) << label << ", frame " << i;
    }
  }
}

TEST_F(FrameSettings, FlipsReorderTheFramesAndChangeNothingElse) {
  AddPhotos(32, 24, false);
  const std::vector<std::string> plain = Frames(Convert(MovieSettings{}));
  ASSERT_EQ(plain.size(), 4u);
  // Frames in row order: (row 0: 0 1) (row 1: 2 3).
  struct Case {
    bool flipPan, flipTilt;
    std::vector<int> order;  // which frame of the plain movie stands at each place
  };
  for (const Case& c : std::vector<Case>{
           {true, false, {1, 0, 3, 2}}, {false, true, {2, 3, 0, 1}}, {true, true, {3, 2, 1, 0}}}) {
    MovieSettings settings;
    settings.flipPan = c.flipPan;
    settings.flipTilt = c.flipTilt;
    const std::vector<std::string> frames = Frames(Convert(settings));
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_TRUE(frames[i] == plain[static_cast<std::size_t>(c.order[i])])
          << "flip pan " << c.flipPan << ", flip tilt " << c.flipTilt << ": frame " << i;
  }
}

TEST_F(FrameSettings, SettingsThatDoNotHoldTogetherForTheRowsMakeNothing) {
  AddPhotos(32, 24, false);
  MovieSettings settings;
  ASSERT_EQ(FindSetting("tilt")->apply("30:30", &settings), "");  // one angle: one row only
  ScopedEnv tmpdir("TMPDIR", m_tmp);
  ConversionOptions options;
  options.settings = settings;
  std::string err;
  EXPECT_FALSE(ConvertToMovie(ScanImageFiles(m_images), 2, m_root / "output.mov", options, &err));
  EXPECT_EQ(err,
            "--tilt 30:30: the first and the last row need different tilts when there are 2 rows");
  EXPECT_FALSE(Exists(m_root / "output.mov"));
  EXPECT_EQ(ListDir(m_tmp), std::vector<std::string>{});
  // One row of the same photos takes that tilt.
  EXPECT_TRUE(ConvertToMovie(ScanImageFiles(m_images), 1, m_root / "output.mov", options, &err))
      << err;
}

}  // namespace
}  // namespace ovix::test
