// A movie of the user's naming (--output FILE, -o FILE) keeps the rules of
// output.mov: made in FILE's directory, renamed over FILE only when whole,
// the old FILE untouched and nothing left on any failure. A FILE that cannot
// be written ends the run before any image is decoded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "support/fault_checks.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

using std::chrono::seconds;

const std::string kOldMovie = "the movie of an earlier run";

// The directory "shelf" in the sandbox, holding vase.mov from an earlier run.
std::string ShelfWithAnOldMovie(FaultSandbox& box) {
  const std::string shelf = box.root() + "/shelf";
  MakeDirs(shelf);
  WriteFile(shelf + "/vase.mov", kOldMovie);
  return shelf;
}

TEST(OutputOption, TheMovieGoesWhereItIsNamedAndStandardOutputIsTheSame) {
  FaultSandbox box;
  box.WriteFrames(4);
  const std::string shelf = ShelfWithAnOldMovie(box);
  const ProcessResult plain =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string inPlace = ReadFile(box / "output.mov");
  ASSERT_EQ(unlink((box / "output.mov").c_str()), 0);

  for (const std::vector<std::string>& option :
       {std::vector<std::string>{"--output", shelf + "/vase.mov"},
        {"-o", shelf + "/vase.mov"},
        {"--output=" + shelf + "/vase.mov"}}) {
    SCOPED_TRACE(option[0]);
    std::vector<std::string> args = {box.images(), "2"};
    args.insert(args.end(), option.begin(), option.end());
    const ProcessResult run = RunOvixProcess(OvixLaunch(args, box.images(), box.Env()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(MovieProblem(shelf + "/vase.mov", 4), "");
    EXPECT_EQ(ReadFile(shelf + "/vase.mov").size(), inPlace.size());
    EXPECT_EQ(ListDir(shelf), std::vector<std::string>{"vase.mov"});
    EXPECT_FALSE(Exists(box / "output.mov")) << "the directory got a movie too";
  }
}

// Each ends with status 1 and the reason, and not one "Loading: " line: no
// image was decoded for a movie that could not be written.
TEST(OutputOption, AFileThatCannotBeWrittenFailsBeforeAnyImage) {
  FaultSandbox box;
  box.WriteFrames(4);
  MakeDirs(box.root() + "/a-directory");
  MakeDirs(box.root() + "/read-only");
  WriteFile(box.root() + "/read-only/vase.mov", kOldMovie);
  chmod((box.root() + "/read-only").c_str(), 0555);
  struct Case {
    const char* label;
    std::string file;
    std::string reason;
    bool asOrdinaryUser = false;
  };
  const Case cases[] = {
      {"a directory", box.root() + "/a-directory", "it is a directory"},
      {"a directory with a slash", box.root() + "/a-directory/", "it is a directory"},
      {"in a missing directory", box.root() + "/missing/vase.mov", "No such file or directory"},
      {"in a read-only directory", box.root() + "/read-only/vase.mov", "Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProcessLaunch launch = OvixLaunch({"-o", c.file, box.images(), "2"}, box.images(), box.Env());
    if (c.asOrdinaryUser) OVIX_AS_ORDINARY_USER(box, &launch);  // root writes anywhere
    const ProcessResult run = RunOvixProcess(launch);
    EXPECT_CLEAN_FAILURE(run, "cannot write '" + c.file + "': " + c.reason);
    EXPECT_EQ(run.out, "Scanning Directory:\n" + box.images() + "\n\nPress Enter to exit");
    EXPECT_FALSE(Exists(box / "output.mov"));
    EXPECT_NOTHING_LEFT(box);
  }
  EXPECT_EQ(ListDir(box.root() + "/a-directory"), std::vector<std::string>{});
  EXPECT_FALSE(Exists(box.root() + "/missing"));
  EXPECT_EQ(ReadFile(box.root() + "/read-only/vase.mov"), kOldMovie);
  EXPECT_EQ(ListDir(box.root() + "/read-only"), std::vector<std::string>{"vase.mov"});
  chmod((box.root() + "/read-only").c_str(), 0755);
}

TEST(OutputOption, AKilledRunLeavesTheOldFileWholeAndNothingBeside) {
  FaultSandbox box;
  box.WriteSlowFrames(60);
  const std::string shelf = ShelfWithAnOldMovie(box);
  ProcessLaunch launch =
      OvixLaunch({box.images(), "3", "--output", shelf + "/vase.mov"}, box.images(), box.Env());
  launch.oneCpu = true;
  Process child(launch);
  ASSERT_TRUE(child.WaitForOutput("Loading: f002.png\n", seconds(30))) << child.out();
  child.Signal(SIGKILL);
  const ProcessResult run = child.Finish(seconds(20));
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(ReadFile(shelf + "/vase.mov"), kOldMovie);
  EXPECT_EQ(ListDir(shelf), std::vector<std::string>{"vase.mov"}) << "the run left a file behind";
  EXPECT_EQ(ListDir(box.images()).size(), 60u);
}

}  // namespace
}  // namespace ovix::test
