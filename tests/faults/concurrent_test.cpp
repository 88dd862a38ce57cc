// Conversions at the same time from one working directory: of different
// directories, and of the same directory. Each run writes its own temporary
// file and renames it whole, so every run succeeds, the movie left is
// complete, and nothing unfinished is left.

#include <gtest/gtest.h>

#include <memory>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

constexpr int kFrames = 24;

TEST(Concurrent, DifferentDirectoriesFromOneWorkingDirectory) {
  FaultSandbox shared;  // its TMPDIR and its root are the shared working places
  std::vector<std::string> dirs;
  for (int k = 0; k < 4; ++k) {
    dirs.push_back(shared.root() + "/set" + std::to_string(k));
    MakeDirs(dirs.back());
    for (int i = 0; i < kFrames; ++i)
      WriteFrame(dirs.back() + "/f" + std::to_string(i) + ".png", 160, 120, i + 100 * k);
  }
  std::vector<std::unique_ptr<Process>> runs;
  for (const std::string& d : dirs)
    runs.push_back(std::make_unique<Process>(OvixLaunch({d, "3"}, shared.root(), shared.Env())));
  for (std::size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(dirs[k]);
    const ProcessResult run = runs[k]->Finish();
    EXPECT_EQ(CrashReport(run), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(MovieProblem(dirs[k] + "/output.mov", kFrames), "");
    EXPECT_EQ(Leftovers(dirs[k]), "");
  }
  // Each movie holds its own frames: the four files differ.
  EXPECT_NE(ReadFile(dirs[0] + "/output.mov"), ReadFile(dirs[1] + "/output.mov"));
  EXPECT_EQ(Leftovers(shared.tmp()), "");
  EXPECT_EQ(Leftovers(shared.root()), "");
}

TEST(Concurrent, TheSameDirectoryFourTimesAtOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FaultSandbox box;
    box.WriteFrames(kFrames, 160, 120);
    std::vector<std::unique_ptr<Process>> runs;
    for (int k = 0; k < 4; ++k)
      runs.push_back(
          std::make_unique<Process>(OvixLaunch({box.images(), "4"}, box.root(), box.Env())));
    for (auto& p : runs) {
      const ProcessResult run = p->Finish();
      EXPECT_EQ(CrashReport(run), "");
      EXPECT_EQ(run.status, 0) << run.err;
    }
    // The last rename leaves one complete movie.
    EXPECT_EQ(MovieProblem(box / "output.mov", kFrames), "");
    EXPECT_NOTHING_LEFT(box);
  }
}

}  // namespace
}  // namespace ovix::test
