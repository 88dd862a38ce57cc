// OVIX_WORKERS sets the number of worker threads of a console run, for
// measuring. It must not change what the run prints or writes, and a value it
// cannot use is said so, not passed over in silence.

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

constexpr int kFrames = 6;
// The movie atom of 6 frames in 3 columns: 1917 + 4 x 6 + 4 x 3 bytes. Only
// it holds the time stamps; everything after it is the same in every run.
constexpr std::size_t kMovieAtomSize = 1917 + 4 * 6 + 4 * 3;

const char kRefused[] = "OVIX_WORKERS must be a number from 1 to 1024";

struct Converted {
  RunResult run;
  std::string movie;
};

Converted Convert(const std::string& workers) {
  // Given relative to the working directory, so that every run prints the same.
  ScopedTempDir work;
  const std::string dir = work / "shoot";
  MakeDirs(dir);
  for (int i = 0; i < kFrames; ++i)
    WriteFrame(dir + "/view_" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"), 48, 32, i,
               i % 2 ? PhotoFormat::kJpeg : PhotoFormat::kPng);
  Converted c;
  c.run = RunOvix({"shoot", "2"}, work.path(), "", {{"OVIX_WORKERS", workers}});
  if (Exists(dir + "/output.mov")) c.movie = ReadFile(dir + "/output.mov");
  return c;
}

std::string LoadingLines() {
  std::string lines;
  for (int i = 0; i < kFrames; ++i)
    lines += "Loading: view_" + std::to_string(i) + (i % 2 ? ".jpg" : ".png") + "\n";
  return lines;
}

TEST(WorkersKnob, ChangesNeitherMessagesNorFrames) {
  const Converted reference = Convert("");  // unset: one worker per core
  ASSERT_EQ(reference.run.status, 0) << reference.run.err;
  ASSERT_GT(reference.movie.size(), kMovieAtomSize + 228);
  EXPECT_NE(reference.run.out.find(LoadingLines()), std::string::npos) << reference.run.out;
  for (const char* workers : {"1", "2", "16"}) {
    SCOPED_TRACE(std::string("OVIX_WORKERS=") + workers);
    const Converted c = Convert(workers);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(c.run.err, "");
    EXPECT_EQ(c.run.out, reference.run.out);
    ASSERT_EQ(c.movie.size(), reference.movie.size());
    EXPECT_TRUE(c.movie.compare(kMovieAtomSize, std::string::npos, reference.movie, kMovieAtomSize,
                                std::string::npos) == 0);
  }
}

TEST(WorkersKnob, RefusesValuesItCannotUseAndConvertsAnyway) {
  for (const char* workers : {"0", "-1", " 2", "2x", "abc", "1025", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("OVIX_WORKERS=") + workers);
    const Converted c = Convert(workers);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_NE(c.run.err.find(kRefused), std::string::npos) << c.run.err;
    EXPECT_NE(c.run.out.find(LoadingLines()), std::string::npos) << c.run.out;
    EXPECT_GT(c.movie.size(), kMovieAtomSize + 228);
  }
}

}  // namespace
}  // namespace ovix::test
