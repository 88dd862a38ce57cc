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
  ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
  launch.closeStdout = true;
  const ProcessResult run = RunOvixProcess(launch);
  ExpectCompleteMovieAndNothingLeft(box, run);
}

TEST(StandardOutput, BrokenPipeStillGivesACompleteMovie) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{10}, std::size_t{60}}) {
    SCOPED_TRACE("reader leaves after " + std::to_string(limit) + " bytes");
    FaultSandbox box;
    box.WriteFrames(kFrames);
    ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
    launch.stdoutReadLimit = limit;
    const ProcessResult run = RunOvixProcess(launch);
    EXPECT_LE(run.out.size(), limit);
    ExpectCompleteMovieAndNothingLeft(box, run);
  }
}

TEST(StandardOutput, OutputToAFullDeviceStillGivesACompleteMovie) {
  FaultSandbox box;
  box.WriteFrames(kFrames);
  ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
  launch.stdoutPath = "/dev/full";  // every write fails with ENOSPC
  const ProcessResult run = RunOvixProcess(launch);
  ExpectCompleteMovieAndNothingLeft(box, run);
}

TEST(StandardOutput, ClosedOutputWithAFailingConversionStillFailsCleanly) {
  FaultSandbox box;
  box.WriteFrames(kFrames);
  WriteFile(box / "f005.png", "not an image at all");
  WriteFile(box / "output.mov", "old");
  ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
  launch.closeStdout = true;
  const ProcessResult run = RunOvixProcess(launch);
  EXPECT_CLEAN_FAILURE(run, box / "f005.png");
  EXPECT_EQ(ReadFile(box / "output.mov"), "old");
  EXPECT_NOTHING_LEFT(box);
}

TEST(StandardOutput, ClosedInputOrErrorStreamLeavesTheMovieAlone) {
  // A closed descriptor would otherwise be handed to the next file opened.
  for (const bool input : {true, false}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(input ? "stdin" : "stderr") +
                   (fails ? " closed, failing" : " closed"));
      FaultSandbox box;
      box.WriteFrames(kFrames);
      if (fails) WriteFile(box / "f005.png", "not an image at all");
      WriteFile(box / "output.mov", "old");
      std::vector<std::string> before;
      for (const std::string& name : ListDir(box.images())) before.push_back(ReadFile(box / name));
      ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
      (input ? launch.closeStdin : launch.closeStderr) = true;
      const ProcessResult run = RunOvixProcess(launch);
      EXPECT_EQ(CrashReport(run), "");
      if (fails) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.find("Operation Completed"), std::string::npos);
        EXPECT_EQ(ReadFile(box / "output.mov"), "old");
      } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(MovieProblem(box / "output.mov", kFrames), "");
      }
      EXPECT_NOTHING_LEFT(box);
      if (fails) {  // no message went into a file
        std::vector<std::string> after;
        for (const std::string& name : ListDir(box.images())) after.push_back(ReadFile(box / name));
        EXPECT_TRUE(after == before);
      }
    }
  }
}

}  // namespace
}  // namespace ovix::test
