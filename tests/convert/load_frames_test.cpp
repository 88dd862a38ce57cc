// The frame matrix: each cell's file is the path that MatrixSourceIndex
// names for it, for every shape and both flips.

#include "convert/load_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "collect/matrix_order.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

// The paths need not exist: LoadFrames arranges the names, and decoding waits for DecodeFrame.
TEST(LoadFrames, PutsThePathsInMatrixOrder) {
  PathList paths;
  // Twelve paths fill the largest shape, 4 x 3; without flips, a smaller one uses the first rows x
  // columns of them.
  for (int i = 0; i < 12; ++i) paths.push_back("d/p" + std::to_string(i) + ".png");
  for (std::uint32_t rows = 1; rows <= 4; ++rows)
    for (std::uint32_t columns = 1; columns <= 3; ++columns)
      for (const bool flipPan : {false, true})
        for (const bool flipTilt : {false, true}) {
          SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) +
                       (flipPan ? ", Flip Pan" : "") + (flipTilt ? ", Flip Tilt" : ""));
          const FrameMatrix frames = LoadFrames(paths, rows, columns, flipPan, flipTilt);
          ASSERT_EQ(frames.FrameCount(), rows * columns);
          // Frames are numbered row by row: with 2 x 3 and Flip Pan, cell (1, 0) is frame 3 and
          // must hold path 5.
          for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
              EXPECT_EQ(frames.FramePath(r * columns + c),
                        paths[MatrixSourceIndex(r, c, rows, columns, flipPan, flipTilt)])
                  << "cell " << r << ", " << c;
        }
}

TEST(LoadFrames, EveryFrameIsItsFileDecoded) {
  ScopedTempDir dir;
  WriteFrame(dir / "a.png", 40, 30, 1);
  WriteFrame(dir / "b.png", 40, 30, 2);
  // A file that is no image does not spoil the matrix; only its own frame fails to decode.
  WriteFile(dir / "c.png", "no picture");
  const FrameMatrix frames =
      LoadFrames({dir / "a.png", dir / "b.png", dir / "c.png"}, 1, 3, false, false);
  for (std::uint32_t i = 0; i < 2; ++i) {
    RgbImage image;
    std::string reason;
    ASSERT_TRUE(frames.DecodeFrame(i, &image, &reason)) << reason;
    // PNG is lossless, so the pixels must agree exactly. Frame 0 was drawn as number 1, hence i +
    // 1.
    EXPECT_EQ(MeanDifference(image, DrawFrame(40, 30, static_cast<int>(i) + 1)), 0.0);
  }
  // New variables, so a reason found here comes from this call.
  RgbImage image;
  std::string reason;
  EXPECT_FALSE(frames.DecodeFrame(2, &image, &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace ovix::test
