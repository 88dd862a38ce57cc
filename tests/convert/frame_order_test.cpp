// The JPEG samples of a written movie decode to the source images, in the
// order the matrix and the two flips give.

#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "collect/dir_walk.h"
#include "convert/conversion.h"
#include "convert/load_frames.h"
#include "movie/object_movie.h"
#include "support/written_movie.h"
#include "support/fixtures.h"
#include "support/reference_decode.h"

namespace ovix::test {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Mean difference per channel: JPEG at quality 85 keeps these small drawings
// within about 4.5 levels; any two different drawings differ by more than 11.
constexpr double kJpegLoss = 6.0;
// Set between the loss and the distance of two drawings, 6 < 9 < 11, so that one frame cannot pass
// for two views. Other drawings, sizes or qualities need these figures measured anew.
constexpr double kOtherImage = 9.0;

// Keeps the file names in the order the conversion announces them, so that this order is checked
// apart from that of the samples in the movie.
class Recorder : public FrameProgress {
 public:
  void OnFrameLoading(std::uint32_t, std::uint32_t, const std::string& path) override {
    names.push_back(BaseName(path));
  }
  std::vector<std::string> names;

 private:
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
  static std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

struct OrderCase {
  const char* name;
  bool flipPan, flipTilt;
  std::vector<int> sources;  // path index of cell 0, 1, ... of the 2 x 3 matrix, row-major
};

// GoogleTest finds this through the namespace of OrderCase and prints the name in place of the raw
// bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FrameOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FrameOrder, SamplesDecodeToTheirSourcesInMatrixOrder) {
  const OrderCase& c = GetParam();
  ScopedTempDir dir;
  const std::string images = dir / "images";
  MakeDirs(images);
  for (int i = 0; i < 6; ++i)
    WriteFrame(images + "/view" + std::to_string(i) + ".png", kWidth, kHeight, i);

  // The digits 0 to 5 sort in the order of drawing, so path index i is drawing i, which the
  // sources of each case rely on.
  const PathList paths = ScanImageFiles(images);
  ASSERT_EQ(paths.size(), 6u);
  const FrameMatrix frames = LoadFrames(paths, 2, 3, c.flipPan, c.flipTilt);
  Recorder loading;
  ConversionOptions options;
  options.progress = &loading;
  std::string err;
  // LoadFrames takes the rows first; here the 3 columns come before the 2 rows.
  ASSERT_TRUE(MakeMovie(frames, 3, 2, images + "/output.mov", options, &err)) << err;

  std::vector<std::string> expectedNames;
  for (int source : c.sources) expectedNames.push_back("view" + std::to_string(source) + ".png");
  EXPECT_EQ(loading.names, expectedNames) << "frames announced out of matrix order";

  const WrittenMovie reader(ReadFile(images + "/output.mov"));
  EXPECT_EQ(reader.CheckInvariants(), std::vector<std::string>{});
  const std::vector<FrameSample> samples = reader.Samples(3);
  ASSERT_EQ(samples.size(), 6u);
  // Nothing follows the last frame.
  EXPECT_EQ(samples.back().offset + samples.back().size, reader.file().size());

  std::vector<RgbImage> drawn;
  // The PNG files add no loss of their own, so these drawings can stand for the sources.
  for (int i = 0; i < 6; ++i) drawn.push_back(DrawFrame(kWidth, kHeight, i));
  for (std::size_t cell = 0; cell < samples.size(); ++cell) {
    const std::string jpeg = reader.Bytes(samples[cell].offset, samples[cell].size);
    // Room for both markers; with fewer than two bytes, size() - 2 would wrap and substr would
    // throw.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(Hex(jpeg.substr(0, 2)), "FF D8") << "sample " << cell << " does not start a JPEG";
    EXPECT_EQ(Hex(jpeg.substr(jpeg.size() - 2)), "FF D9") << "sample " << cell << " does not end one";
    const RgbImage decoded = LoadPicture(jpeg);
    ASSERT_GT(decoded.width, 0) << "sample " << cell << " does not decode";
    // With FlipPan, cell 0 must show view 2; with FlipTilt, view 3. The frame must be near that
    // drawing and also far from the five others.
    const int want = c.sources[cell];
    EXPECT_LT(MeanDifference(decoded, drawn[want]), kJpegLoss) << "cell " << cell;
    for (int other = 0; other < 6; ++other) {
      if (other == want) continue;
      EXPECT_GT(MeanDifference(decoded, drawn[other]), kOtherImage)
          << "cell " << cell << " looks like view " << other;
    }
  }
  // A temporary file left beside the movie would make eight.
  EXPECT_EQ(ListDir(images).size(), 7u) << "six views and output.mov, nothing else";
}

// Six views, 2 rows of 3 columns.
INSTANTIATE_TEST_SUITE_P(
    Flips, FrameOrder,
    ::testing::Values(OrderCase{"None", false, false, {0, 1, 2, 3, 4, 5}},
                      OrderCase{"FlipPan", true, false, {2, 1, 0, 5, 4, 3}},
                      OrderCase{"FlipTilt", false, true, {3, 4, 5, 0, 1, 2}},
                      OrderCase{"Both", true, true, {5, 4, 3, 2, 1, 0}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovix::test
