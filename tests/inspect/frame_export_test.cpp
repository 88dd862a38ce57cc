// The files --frames writes, for matrices no fixture movie has: several view
// states and views of several frames, named in row-major order and copied
// byte for byte.

#include "inspect/frame_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

// A description of `states` x `rows` x `columns` views of `frames` frames,
// each sample 4 bytes of JPEG markers around its index, one tick long.
ObjectDescription Matrix(std::uint16_t states, std::uint32_t rows, std::uint32_t columns,
                         std::uint32_t frames, Bytes* file) {
  ObjectDescription d;
  d.kind = MovieKind::Qtvr2Object;
  d.object.viewStateCount = states;
  d.object.rows = rows;
  d.object.columns = columns;
  d.object.viewDuration = frames;
  d.image.codec = FourCC("jpeg");
  const std::uint32_t count = states * rows * columns * frames;
  for (std::uint32_t i = 0; i < count; ++i) {
    d.image.samples.push_back({file->size(), 5, i, 1, true});
    file->insert(file->end(), {0xFF, 0xD8, static_cast<std::uint8_t>(i), 0xFF, 0xD9});
  }
  return d;
}

TEST(FrameExport, NamesCountFromZeroPaddedToTheirWidth) {
  struct Case {
    std::uint16_t states;
    std::uint32_t rows, columns, frames;
    std::uint32_t state, row, column, frame;
    const char* name;
  };
  for (const Case& c : {Case{1, 3, 12, 1, 0, 2, 7, 0, "row2-column07"},
                        Case{1, 11, 10, 1, 0, 10, 9, 0, "row10-column9"},
                        Case{2, 1, 1, 1, 1, 0, 0, 0, "state1-row0-column0"},
                        Case{12, 2, 3, 4, 3, 1, 2, 3, "state03-row1-column2-frame3"}}) {
    Bytes file;
    const ObjectDescription d = Matrix(c.states, c.rows, c.columns, c.frames, &file);
    EXPECT_EQ(ViewFileName(d, c.state, c.row, c.column, c.frame), c.name);
  }
}

TEST(FrameExport, EveryViewOfEveryStateIsItsSampleByteForByte) {
  Bytes file;
  const ObjectDescription d = Matrix(2, 2, 3, 2, &file);
  const MemorySource source(file, "movie");
  ScopedTempDir dir;
  std::size_t written = 0;
  std::string err;
  ASSERT_TRUE(ExportFrames(source, d, dir / "views", &written, &err)) << err;
  EXPECT_EQ(written, 24u);
  const std::vector<std::string> names = ListDir(dir / "views");
  ASSERT_EQ(names.size(), 24u);
  // Sorted names are the samples in order: state, row, column, frame.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadFile(dir / ("views/" + names[i])),
              std::string("\xFF\xD8", 2) + static_cast<char>(i) + "\xFF\xD9")
        << names[i];
  }
  EXPECT_EQ(names.front(), "state0-row0-column0-frame0.jpg");
  EXPECT_EQ(names.back(), "state1-row1-column2-frame1.jpg");
}

TEST(FrameExport, FailuresNameTheFileAndTheReason) {
  Bytes file;
  ObjectDescription d = Matrix(1, 1, 2, 1, &file);
  const MemorySource source(file, "movie");
  ScopedTempDir dir;
  std::size_t written = 0;
  std::string err;
  WriteFile(dir / "plain", "");
  EXPECT_FALSE(ExportFrames(source, d, dir / "plain/views", &written, &err));
  EXPECT_EQ(err, dir / "plain/views" + ": Not a directory");

  // A matrix far larger than the image track is refused, not walked.
  d.object.columns = 0xFFFFFFFF;
  d.object.rows = 0xFFFFFFFF;
  EXPECT_FALSE(ExportFrames(source, d, dir / "views", &written, &err));
  EXPECT_EQ(err,
            "movie: 4294967295 columns x 4294967295 rows x 1 view state x 1 frame per view are "
            "far more "
            "views than the image track's 2 frames");
  EXPECT_EQ(written, 0u);

  d.image.codec = FourCC("XyZ1");
  d.object.columns = 2;
  d.object.rows = 1;
  EXPECT_FALSE(ExportFrames(source, d, dir / "views", &written, &err));
  EXPECT_EQ(err, "'movie': libavcodec cannot decode the codec 'XyZ1'");
}

}  // namespace
}  // namespace ovix::test
