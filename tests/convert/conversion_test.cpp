// ConvertToMovie, the one conversion both modes use: its failures come back
// as words naming the file, and leave nothing behind.

#include "convert/conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "collect/dir_walk.h"
#include "support/fixtures.h"
#include "support/test_frames.h"
#include "support/written_movie.h"

namespace ovix::test {
namespace {

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(m_tmp);
    MakeDirs(m_images);
    for (int i = 0; i < 4; ++i) WriteFrame(m_images + "/v" + std::to_string(i) + ".png", 32, 24, i);
  }

  bool Convert(const std::string& output, const ConversionOptions& options, std::string* err) {
    ScopedEnv tmpdir("TMPDIR", m_tmp);
    return ConvertToMovie(ScanImageFiles(m_images), 2, output, options, err);
  }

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
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((m_images + "/output.mov").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Conversion, AMovieTooLargeForItsOffsetsIsRefusedBeforeAnythingIsWritten) {
  WriteFile(m_images + "/output.mov", "earlier movie");
  ConversionOptions options;
  options.movie.maxFileSize = 2000;  // less than the movie atom alone
  std::string err;
  EXPECT_FALSE(Convert(OutputPathFor(m_images), options, &err));
  EXPECT_NE(err.find("2000"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(m_images + "/output.mov"), "earlier movie");
  EXPECT_EQ(ListDir(m_images).size(), 5u) << "a temporary file was left";
  EXPECT_TRUE(ListDir(m_tmp).empty()) << "TMPDIR was used";
}

TEST_F(Conversion, AnOutputThatCannotBeCreatedIsNamedAndNothingIsMade) {
  const std::string output = m_root / "missing/output.mov";
  std::string err;
  EXPECT_FALSE(Convert(output, ConversionOptions{}, &err));
  EXPECT_NE(err.find(output), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_FALSE(Exists(m_root / "missing"));
  EXPECT_EQ(ListDir(m_root.path()), (std::vector<std::string>{"images", "tmp"}));
  EXPECT_TRUE(ListDir(m_tmp).empty()) << "TMPDIR was used";
}

}  // namespace
}  // namespace ovix::test
