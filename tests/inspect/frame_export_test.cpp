// The files --frames writes, for matrices no fixture movie has: several view
// states and views of several frames, named in row-major order and copied
// byte for byte.

#include "inspect/frame_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/written_movie.h"

namespace ovix::test {
namespace {

// A description of `states` x `rows` x `columns` views of `frames` frames,
// each sample 4 bytes of JPEG markers around its index, one tick long.
ObjectDescription Matrix(std::uint16_t states, std::uint32_t rows, std::uint32_t columns,
                         std::uint32_t frames, Bytes* file) {
  // Each sample's offset is the size `file` has just before its five bytes go in, so the samples
  // lie end to end. A MemorySource over `file` belongs after this call, as the tests do it.
  ObjectDescription d;
  d.kind = MovieKind::Qtvr2Object;
  d.object.viewStateCount = states;
  d.object.rows = rows;
  d.object.columns = columns;
  d.object.viewDuration = frames;
  d.image.codec = FourCC("jpeg");
  const std::uint32_t count = states * rows * columns * frames;
  std::vector<FrameSample> samples;
  for (std::uint32_t i = 0; i < count; ++i) {
    samples.push_back({file->size(), 5, i, 1, true});
    // The index is cut to one byte and repeats after 256 samples. The 12 x 2 x 3 x 4 case below
    // has 288, which is enough there because only its names are compared.
    file->insert(file->end(), {0xFF, 0xD8, static_cast<std::uint8_t>(i), 0xFF, 0xD9});
  }
  d.image.samples = SampleList(samples);
  return WithViews(d);
}

TEST(FrameExport, NamesCountFromZeroPaddedToTheirWidth) {
  struct Case {
    std::uint16_t states;
    std::uint32_t rows, columns, frames;
    std::uint32_t state, row, column, frame;
    const char* name;
  };
  // The width comes from the highest index, not from the count: 12 columns end at 11 and give
  // column07, while 10 columns end at 9 and give column9. A single state or a single frame leaves
  // its part out of the name.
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
  // 2 states x 2 rows x 3 columns x 2 frames make 24 files.
  ASSERT_TRUE(ExportFrames(source, WithViews(d), dir / "views", &written, &err)) << err;
  EXPECT_EQ(written, 24u);
  const std::vector<std::string> names = ListDir(dir / "views");
  ASSERT_EQ(names.size(), 24u);
  // Sorted names are the samples in order: state, row, column, frame.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Sample 0 carries a zero byte as its index, so the expected text is built with an explicit
    // length and an appended char. A plain string literal would end at that byte.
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
  // A regular file stands where the path needs a directory, so making "plain/views" fails with the
  // system's own reason.
  WriteFile(dir / "plain", "");
  EXPECT_FALSE(ExportFrames(source, WithViews(d), dir / "plain/views", &written, &err));
  EXPECT_EQ(err, dir / "plain/views" + ": Not a directory");

  // A matrix far larger than the image track is refused, not walked.
  d.object.columns = 0xFFFFFFFF;
  // Both factors are 2^32 - 1, so their product is just under 2^64. Walking that many views would
  // not end in practice, and a 32-bit product would wrap to a small number.
  d.object.rows = 0xFFFFFFFF;
  EXPECT_FALSE(ExportFrames(source, WithViews(d), dir / "views", &written, &err));
  EXPECT_EQ(err,
            "movie: 4294967295 columns x 4294967295 rows x 1 view state x 1 frame per view are "
            "far more "
            "views than the image track's 2 frames");
  EXPECT_EQ(written, 0u);

  d.image.codec = FourCC("XyZ1");
  // The matrix fits the two samples again, which leaves the codec as the only thing to refuse.
  d.object.columns = 2;
  d.object.rows = 1;
  EXPECT_FALSE(ExportFrames(source, WithViews(d), dir / "views", &written, &err));
  EXPECT_EQ(err, "'movie': libavcodec cannot decode the codec 'XyZ1'");
}

TEST(FrameExport, ViewsOfOneSampleAreNamesOfOneFile) {
  // Six views; views 1 and 4 show sample 1, the others their own.
  Bytes file;
  ObjectDescription d = Matrix(1, 1, 6, 1, &file);
  // The samples are changed in a copy and put back as a new SampleList. Sample 4 then starts at
  // byte 5, where sample 1 starts, and both are five bytes long.
  std::vector<FrameSample> samples(d.image.samples.begin(), d.image.samples.end());
  samples[4].offset = samples[1].offset;
  d.image.samples = SampleList(samples);
  const MemorySource source(file, "movie");
  ScopedTempDir dir;
  std::size_t written = 0;
  std::string err;
  ASSERT_TRUE(ExportFrames(source, WithViews(d), dir / "views", &written, &err)) << err;
  // The count is of names, so the shared sample counts twice.
  EXPECT_EQ(written, 6u);
  struct stat one {
  }, four{}, five{};
  ASSERT_EQ(::stat((dir / "views/row0-column1.jpg").c_str(), &one), 0);
  ASSERT_EQ(::stat((dir / "views/row0-column4.jpg").c_str(), &four), 0);
  ASSERT_EQ(::stat((dir / "views/row0-column5.jpg").c_str(), &five), 0);
  // An equal inode and a link count of 2 show a hard link rather than a second copy. View 5 keeps
  // an inode of its own with a single name.
  EXPECT_EQ(one.st_ino, four.st_ino);
  EXPECT_EQ(one.st_nlink, 2u);
  EXPECT_NE(one.st_ino, five.st_ino);
  EXPECT_EQ(five.st_nlink, 1u);
  EXPECT_EQ(ReadFile(dir / "views/row0-column4.jpg"), std::string("\xFF\xD8\x01\xFF\xD9", 5));
}

TEST(FrameExport, StopsWhereTheFilesWouldPassTheLimit) {
  // Each file counts as a 4 KiB block: a limit of three blocks takes three
  // of the four views, and a link costs only its name.
  Bytes file;
  ObjectDescription d = Matrix(1, 1, 4, 1, &file);
  const MemorySource source(file, "movie");
  ScopedTempDir dir;
  std::size_t written = 0;
  std::string err;
  // The limit is 12388 bytes. Three files of one block come to 12288, and a fourth would bring the
  // sum to 16384.
  EXPECT_FALSE(ExportFrames(source, WithViews(d), dir / "views", &written, &err, 3 * 4096 + 100));
  EXPECT_EQ(err, dir / "views" +
                     ": the views would take more than 12388 bytes, the most one export of this "
                     "movie writes; 3 files were written");
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(ListDir(dir / "views").size(), 3u) << "no temporary file is left";

  // With every view on sample 0, one block and three links fit the same limit. The directory still
  // holds the three files of the first run, so four names at the end also show that existing ones
  // are replaced.
  std::vector<FrameSample> samples(d.image.samples.begin(), d.image.samples.end());
  for (FrameSample& s : samples) s.offset = samples[0].offset;
  d.image.samples = SampleList(samples);
  EXPECT_TRUE(ExportFrames(source, WithViews(d), dir / "views", &written, &err, 3 * 4096 + 100))
      << err;
  EXPECT_EQ(ListDir(dir / "views").size(), 4u);
}

TEST(FrameExport, AViewDurationOfZeroIsRefused) {
  Bytes file;
  ObjectDescription d = Matrix(1, 2, 2, 1, &file);
  d.object.viewDuration = 0;
  const MemorySource source(file, "movie");
  ScopedTempDir dir;
  std::size_t written = 0;
  std::string err;
  EXPECT_FALSE(ExportFrames(source, WithViews(d), dir / "views", &written, &err));
  EXPECT_EQ(err, "movie: the object's viewDuration is 0, so its views have no frames of their own");
  // The refusal comes before the output directory is made.
  EXPECT_FALSE(Exists(dir / "views"));
}

}  // namespace
}  // namespace ovix::test
