// ConvertToMovie, the one conversion both modes use, and ConvertDirectory, the
// console's walk and conversion of a directory: their failures come back as
// words naming the file, and leave nothing behind; and the row count and
// output path they are given.

#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "collect/dir_walk.h"
#include "convert/messages.h"
#include "support/fixtures.h"
#include "support/test_frames.h"
#include "support/written_movie.h"

namespace ovix::test {
namespace {

// Gives each test its own root with four views in images and an empty tmp. Four views in the 2
// rows Convert asks for make 2 columns.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(m_tmp);
    MakeDirs(m_images);
    for (int i = 0; i < 4; ++i) WriteFrame(m_images + "/v" + std::to_string(i) + ".png", 32, 24, i);
  }

  // TMPDIR names m_tmp while the conversion runs, so a test can list that directory afterwards and
  // see whether anything was left in it.
  bool Convert(const std::string& output, const ConversionOptions& options, std::string* err) {
    ScopedEnv tmpdir("TMPDIR", m_tmp);
    return ConvertToMovie(ScanImageFiles(m_images), 2, output, options, err);
  }

  // Members are initialised in the order they are declared, and both paths below are built from
  // m_root, so it has to stay first.
  ScopedTempDir m_root;
  const std::string m_tmp = m_root / "tmp";
  const std::string m_images = m_root / "images";
};

TEST_F(Conversion, WritesACompleteMovie) {
  std::string err;
  ASSERT_TRUE(Convert(OutputPathFor(m_images), ConversionOptions{}, &err)) << err;
  const WrittenMovie movie(ReadFile(m_images + "/output.mov"));
  EXPECT_EQ(movie.CheckInvariants(), std::vector<std::string>{});
  EXPECT_EQ(movie.Samples(3).size(), 4u);
  EXPECT_TRUE(ListDir(m_tmp).empty());
  // An ordinary document, as readable as the umask allows (not the 0600 of a
  // temporary file).
  const mode_t mask = umask(0);
  // The mask can only be read by replacing it, so the call above sets it to 0 and this one puts
  // the old value back. Without this, files made later in the process would get wider permissions.
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((m_images + "/output.mov").c_str(), &info), 0);
  // With a mask of 022, for example, the expected mode is 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Conversion, AMovieTooLargeForItsOffsetsIsRefusedBeforeAnythingIsWritten) {
  // An earlier movie stands at the output path, so the test can tell a refusal from a conversion
  // that first truncates or replaces its target.
  WriteFile(m_images + "/output.mov", "earlier movie");
  ConversionOptions options;
  options.movie.maxFileSize = 2000;  // less than the movie atom alone
  std::string err;
  EXPECT_FALSE(Convert(OutputPathFor(m_images), options, &err));
  EXPECT_NE(err.find("2000"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(m_images + "/output.mov"), "earlier movie");
  // Four views and the earlier output.mov make five.
  EXPECT_EQ(ListDir(m_images).size(), 5u) << "a temporary file was left";
  EXPECT_TRUE(ListDir(m_tmp).empty()) << "TMPDIR was used";
}

TEST_F(Conversion, AnOutputThatCannotBeCreatedIsNamedAndNothingIsMade) {
  const std::string output = m_root / "missing/output.mov";
  std::string err;
  EXPECT_FALSE(Convert(output, ConversionOptions{}, &err));
  EXPECT_NE(err.find(output), std::string::npos) << err;
  // The system's text for ENOENT: the message has to give the reason as well as the path.
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_FALSE(Exists(m_root / "missing"));
  EXPECT_EQ(ListDir(m_root.path()), (std::vector<std::string>{"images", "tmp"}));
  EXPECT_TRUE(ListDir(m_tmp).empty()) << "TMPDIR was used";
}

// Records what a directory conversion tells.
class RecordedProgress : public DirectoryProgress {
 public:
  // No case below expects such an entry, so a directory reported as unlistable makes the
  // comparison of told fail.
  void OnUnlistable(const std::string& message) override {
    told.push_back("unlistable " + message);
  }
  // Only the last part of the path is kept, because the temporary root differs from run to run.
  // The index counts from 0, so the first of four frames reads "0/4 v0.png".
  void OnFrameLoading(std::uint32_t index, std::uint32_t count, const std::string& path) override {
    told.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + BaseName(path));
  }
  std::vector<std::string> told;
};

TEST_F(Conversion, ADirectoryIsWalkedCheckedAndConvertedInOneCall) {
  // Were this file counted as an image, there would be 5 and the 2 rows of the first case would
  // not divide them.
  WriteFile(m_images + "/notes.txt", "not an image");
  MakeDirs(m_root / "empty");
  WriteFile(m_root / "empty/notes.txt", "not an image");
  CancellationToken stopped;
  // Cancelled before any case runs, but only the case that points to this token sees it; the
  // others pass a null pointer.
  stopped.Cancel(15);
  using R = DirectoryConversion;
  struct Case {
    const char* label;
    std::string directory;
    std::uint32_t rows;
    const CancellationToken* cancellation;
    std::string output;
    R result;
    std::vector<std::string> told;
  };
  const std::vector<std::string> fourFrames = {"0/4 v0.png", "1/4 v1.png", "2/4 v2.png",
                                               "3/4 v3.png"};
  // Only the written case expects frames to be announced. The last one therefore also requires
  // that an output that cannot be created is found out before the first frame is loaded.
  const Case cases[] = {
      {"written", m_images, 2, nullptr, m_images + "/output.mov", R::Written, fourFrames},
      {"no images", m_root / "empty", 1, nullptr, m_root / "empty/output.mov", R::NoImages, {}},
      {"rows do not divide", m_images, 3, nullptr, m_images + "/output.mov", R::RowsNotDivisor, {}},
      {"no rows", m_images, 0, nullptr, m_images + "/output.mov", R::RowsNotDivisor, {}},
      {"rows beyond images", m_images, 8, nullptr, m_images + "/output.mov", R::RowsNotDivisor, {}},
      {"stopped before the walk", m_images, 2, &stopped, m_images + "/output.mov", R::Stopped, {}},
      {"output cannot be made", m_images, 2, nullptr, m_root / "missing/output.mov", R::Failed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedEnv tmpdir("TMPDIR", m_tmp);
    ConversionOptions options;
    options.cancellation = c.cancellation;
    RecordedProgress progress;
    std::string err;
    EXPECT_EQ(ConvertDirectory(c.directory, c.rows, c.output, options, progress, &err), c.result);
    EXPECT_EQ(progress.told, c.told);
    // The output may exist only after Written, so the refused, stopped and failed cases must leave
    // no file behind.
    EXPECT_EQ(Exists(c.output), c.result == R::Written);
    if (c.result == R::Written) {
      EXPECT_EQ(WrittenMovie(ReadFile(c.output)).Samples(3).size(), 4u);
      // Later cases name the same output path, and a movie left here would make their check for a
      // missing file fail.
      std::remove(c.output.c_str());
    }
    if (c.result == R::Failed) {
      EXPECT_NE(err.find(c.output), std::string::npos) << err;
    }
    EXPECT_TRUE(ListDir(m_tmp).empty()) << "TMPDIR was used";
  }
}

// A valid count leaves whole columns: 4 rows of 12 images give 3. Zero rows must be refused
// without dividing by them.
TEST(IsValidRowCount, RowsMustDivideTheCount) {
  EXPECT_TRUE(IsValidRowCount(4, 12));
  EXPECT_TRUE(IsValidRowCount(1, 7));
  EXPECT_TRUE(IsValidRowCount(7, 7));
  EXPECT_FALSE(IsValidRowCount(5, 12));
  EXPECT_FALSE(IsValidRowCount(5, 4));
  EXPECT_FALSE(IsValidRowCount(0, 4));
  // As an unsigned number -2 is 4294967294, far more rows than the 12 images. INT_MIN below
  // becomes 2147483648, twice the count it is tried against.
  EXPECT_FALSE(IsValidRowCount(static_cast<std::uint32_t>(-2), 12));  // -2 as it arrives
  EXPECT_FALSE(IsValidRowCount(static_cast<std::uint32_t>(INT_MIN), 0x80000000u / 2));
}

// The path is joined without tidying: a slash already typed stays, and the doubled one still names
// the same file in that directory.
TEST(OutputPathFor, JoinsAsTyped) {
  EXPECT_EQ(OutputPathFor("images"), "images/output.mov");
  EXPECT_EQ(OutputPathFor("images/"), "images//output.mov");
  EXPECT_EQ(OutputPathFor("/"), "//output.mov");
}

}  // namespace
}  // namespace ovix::test
