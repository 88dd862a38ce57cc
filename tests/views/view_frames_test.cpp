// Which frames are copied and which decoded, the one rule both programs that
// write frames out follow, on JPEG samples in memory.

#include "views/view_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/reference_decode.h"
#include "support/jpeg_fixtures.h"

namespace ovix::test {
namespace {

// A movie of `codec` whose samples are the JPEG files of two drawn frames and
// a third sample that is no JPEG at all.
ObjectDescription ThreeSamples(FourCC codec, const std::vector<RgbImage>& drawn, Bytes* file) {
  ObjectDescription d;
  d.kind = MovieKind::Qtvr2Object;
  d.image.codec = codec;
  d.image.width = 64;
  d.image.height = 48;
  d.image.depth = 24;
  std::vector<std::string> samples;
  for (const RgbImage& image : drawn) samples.push_back(JpegFixture(image, JpegFlavour::kBaseline));
  samples.push_back("GIF89a, not a JPEG");
  std::vector<FrameSample> placed;
  for (std::uint32_t i = 0; i < samples.size(); ++i) {
    placed.push_back({file->size(), static_cast<std::uint32_t>(samples[i].size()), i, 1, true});
    file->insert(file->end(), samples[i].begin(), samples[i].end());
  }
  d.image.samples = SampleList(placed);
  return d;
}

TEST(ViewFrames, OnlyPlainJpegIsCopied) {
  // Motion-JPEG may hold two fields in one sample: never copied.
  EXPECT_TRUE(CopiesAsJpeg(FourCC("jpeg")));
  for (const FourCC codec : {FourCC("mjpa"), FourCC("AVDJ"), FourCC("dmb1"), FourCC("png ")})
    EXPECT_FALSE(CopiesAsJpeg(codec)) << codec.str();
}

TEST(ViewFrames, JpegSamplesComeByteForByteAndOthersDecoded) {
  const std::vector<RgbImage> drawn = {DrawFrame(64, 48, 1), DrawFrame(64, 48, 2)};
  Bytes file;
  ObjectDescription jpeg = ThreeSamples(FourCC("jpeg"), drawn, &file);
  const MemorySource source(file, "movie");
  std::string err;
  auto copied = ViewFrames::Create(source, jpeg, &err);
  ASSERT_TRUE(copied) << err;
  EXPECT_TRUE(copied->copies());
  Bytes bytes;
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(copied->Jpeg(i, &bytes, &err)) << err;
    const FrameSample& s = jpeg.image.samples[i];
    EXPECT_TRUE(bytes == Bytes(file.begin() + static_cast<std::ptrdiff_t>(s.offset),
                               file.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size)));
  }
  EXPECT_FALSE(copied->Jpeg(2, &bytes, &err));
  EXPECT_EQ(err, "'movie': frame 3 at offset " + std::to_string(jpeg.image.samples[2].offset) +
                     " is not a JPEG image");

  // The same samples as Motion-JPEG are decoded: each the picture drawn.
  ObjectDescription mjpa = jpeg;
  mjpa.image.codec = FourCC("mjpa");
  auto decoded = ViewFrames::Create(source, mjpa, &err);
  ASSERT_TRUE(decoded) << err;
  EXPECT_FALSE(decoded->copies());
  // Each is its JPEG as TurboJPEG decodes it, within the two decoders' ways
  // of upsampling chroma.
  RgbImage picture;
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(decoded->Picture(i, &picture, &err)) << err;
    const FrameSample& s = jpeg.image.samples[i];
    const RgbImage expected = LoadPicture(std::string(
        file.begin() + static_cast<std::ptrdiff_t>(s.offset),
        file.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size)));
    EXPECT_LT(MeanDifference(picture, expected), 4.0) << "frame " << i;
    EXPECT_GT(MeanDifference(picture, drawn[1 - i]), 2 * MeanDifference(picture, drawn[i]))
        << "frame " << i;
  }
  EXPECT_FALSE(decoded->Picture(2, &picture, &err));
  EXPECT_EQ(err.rfind("'movie': frame 3", 0), 0u) << err;
}

}  // namespace
}  // namespace ovix::test
