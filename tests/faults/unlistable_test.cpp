// A directory that cannot be listed is passed over, and said so on standard
// error, so that a movie missing a subtree never comes silently.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

TEST(Unlistable, ADirectoryThatCannotBeListedIsNamedOnStandardError) {
  FaultSandbox box;
  MakeDirs(box / "a-locked");
  WriteFrame(box / "a-locked/hidden.png", 32, 24, 1);
  WriteFrame(box / "b.png", 32, 24, 2);
  WriteFrame(box / "c.png", 32, 24, 3);
  chmod((box / "a-locked").c_str(), 0);
  ProcessLaunch launch = OvixLaunch({box.images(), "1"}, box.images(), box.Env());
  OVIX_AS_ORDINARY_USER(box, &launch);  // root may list anything
  const ProcessResult run = RunOvixProcess(launch);
  chmod((box / "a-locked").c_str(), 0755);
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Can not enumerate files in directory '" + box / "a-locked" + "'\n");
  EXPECT_EQ(run.out.find("hidden.png"), std::string::npos) << run.out;
  EXPECT_EQ(MovieProblem(box / "output.mov", 2), "");
  EXPECT_NOTHING_LEFT(box);
}

}  // namespace
}  // namespace ovix::test
