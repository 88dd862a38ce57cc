// Standard output closed before the start, or a reader that goes away after a
// few bytes (ovix DIR ROWS | head -c 10): messages may be lost, but the movie
// is complete or absent, the status says which, and nothing is left behind.

#include <gtest/gtest.h>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

constexpr int kFrames = 12;

void ExpectCompleteMovieAndNothingLeft(const FaultSandbox& box, const ProcessResult& run) {
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(MovieProblem(box / "output.mov", kFrames), "");
  EXPECT_NOTHING_LEFT(box);
  // Nothing but the frames and the movie in the image directory.
  EXPECT_EQ(ListDir(box.images()).size(), static_cast<std::size_t>(kFrames + 1));
}

TEST(StandardOutput, ClosedOutputStillGivesACompleteMovie) {
  FaultSandbox box;
  box.WriteFrames(kFrames);
  ProcessSpec spec = OvixSpec({box.images(), "3"}, box.images(), box.Env());
  spec.closeStdout = true;
  const ProcessResult run = RunOvixProcess(spec);
  ExpectCompleteMovieAndNothingLeft(box, run);
}

TEST(StandardOutput, BrokenPipeStillGivesACompleteMovie) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{10}, std::size_t{60}}) {
    SCOPED_TRACE("reader leaves after " + std::to_string(limit) + " bytes");
    FaultSandbox box;
    box.WriteFrames(kFrames);
    ProcessSpec spec = OvixSpec({box.images(), "3"}, box.images(), box.Env());
    spec.stdoutReadLimit = limit;
    const ProcessResult run = RunOvixProcess(spec);
    EXPECT_LE(run.out.size(), limit);
    ExpectCompleteMovieAndNothingLeft(box, run);
  }
}

TEST(StandardOutput, ClosedOutputWithAFailingConversionStillFailsCleanly) {
  FaultSandbox box;
  box.WriteFrames(kFrames);
  WriteFile(box / "f005.png", "not an image at all");
  WriteFile(box / "output.mov", "old");
  ProcessSpec spec = OvixSpec({box.images(), "3"}, box.images(), box.Env());
  spec.closeStdout = true;
  const ProcessResult run = RunOvixProcess(spec);
  EXPECT_CLEAN_FAILURE(run, box / "f005.png");
  EXPECT_EQ(ReadFile(box / "output.mov"), "old");
  EXPECT_NOTHING_LEFT(box);
}

}  // namespace
}  // namespace ovix::test
