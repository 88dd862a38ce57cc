/*
 * Runs the program once on four small frames and checks that it finishes and leaves a movie.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

TEST(ConsoleRun, ConvertsAndReportsCompletion) {
  ScopedTempDir dir;
  for (int i = 0; i < 4; ++i) WriteFrame(dir / ("f" + std::to_string(i) + ".png"), 32, 24, i);
  // Rows must divide the frame count: 2 fits 4, while 3 would end with status 1.
  const RunResult run = RunOvix({dir.path(), "2"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nOperation Completed\nPress Enter to exit"), std::string::npos);
  EXPECT_TRUE(Exists(dir / "output.mov"));
}

}  // namespace
}  // namespace ovix::test
