// The movie's temporary file: where unnamed files exist it has no name until
// it is complete, so nothing shows in the image directory while frames go in
// and a killed run leaves nothing behind; elsewhere it has a hidden name, and
// a cleaner that removes it mid-run makes the run fail with the old movie kept.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "convert/conversion.h"
#include "movie/output_file.h"
#include "support/fault_checks.h"

namespace ovix::test {
namespace {

using std::chrono::seconds;

// Calls `act` as frame `at` is announced, on whichever worker announces it.
class AtFrame : public FrameProgress {
 public:
  AtFrame(std::uint32_t at, std::function<void()> act) : m_at(at), m_act(std::move(act)) {}
  void OnFrameLoading(std::uint32_t index, std::uint32_t, const std::string&) override {
    if (index == m_at) m_act();
  }

 private:
  std::uint32_t m_at;
  std::function<void()> m_act;
};

std::vector<std::string> Hidden(const std::string& directory) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(directory))
    if (name.rfind(".output.mov.", 0) == 0) names.push_back(name);
  return names;
}

TEST(TemporaryFile, HasNoNameWhileFramesGoIn) {
  FaultSandbox box;
  box.WriteFrames(6);
  WriteFile(box / "output.mov", "old");
  const std::vector<std::string> before = ListDir(box.images());
  std::vector<std::string> during;
  AtFrame look(4, [&] { during = ListDir(box.images()); });
  ConversionOptions options;
  options.progress = &look;
  std::string err;
  ASSERT_TRUE(ConvertToMovie(ScanImageFiles(box.images()), 2, box / "output.mov", options, &err))
      << err;
  EXPECT_EQ(during, before);
  EXPECT_EQ(MovieProblem(box / "output.mov", 6), "");
  EXPECT_NOTHING_LEFT(box);
}

TEST(TemporaryFile, AHiddenOneRemovedByACleanerFailsTheRunAndKeepsTheOldMovie) {
  FaultSandbox box;
  box.WriteFrames(6);
  WriteFile(box / "output.mov", "old");
  std::vector<std::string> hidden;
  AtFrame clean(4, [&] {
    hidden = Hidden(box.images());
    for (const std::string& name : hidden) unlink((box / name).c_str());
  });
  ConversionOptions options;
  options.movie.unnamedTemporary = false;
  options.progress = &clean;
  std::string err;
  EXPECT_FALSE(ConvertToMovie(ScanImageFiles(box.images()), 2, box / "output.mov", options, &err));
  EXPECT_EQ(hidden.size(), 1u) << "the file had no hidden name to remove";
  EXPECT_NE(err.find("cannot write '" + box / "output.mov" + "'"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(box / "output.mov"), "old");
  EXPECT_NOTHING_LEFT(box);
}

TEST(TemporaryFile, AHiddenOneGoesWithAFailedRun) {
  FaultSandbox box;
  box.WriteFrames(6);
  WriteFile(box / "f004.png", "not an image");
  ConversionOptions options;
  options.movie.unnamedTemporary = false;
  std::size_t hiddenDuring = 0;
  AtFrame look(3, [&] { hiddenDuring = Hidden(box.images()).size(); });
  options.progress = &look;
  std::string err;
  EXPECT_FALSE(ConvertToMovie(ScanImageFiles(box.images()), 2, box / "output.mov", options, &err));
  EXPECT_NE(err.find("f004.png"), std::string::npos) << err;
  EXPECT_EQ(hiddenDuring, 1u);
  EXPECT_FALSE(Exists(box / "output.mov"));
  EXPECT_NOTHING_LEFT(box);
}

TEST(TemporaryFile, AStopBeforeTheRenameKeepsTheOldMovie) {
  // A stop signal while the file is flushed: the rename that would come next
  // decides, and does not happen.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden name");
    FaultSandbox box;
    WriteFile(box / "output.mov", "old");
    std::string err;
    auto file = OutputFile::Create(box / "output.mov", unnamed, &err);
    ASSERT_TRUE(file) << err;
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(file->WriteAt(0, bytes, sizeof bytes, &err)) << err;
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(file->Commit(&err, &stop));
    EXPECT_EQ(err, "interrupted");
    file.reset();
    EXPECT_EQ(ReadFile(box / "output.mov"), "old");
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(TemporaryFile, AKilledRunLeavesNothingBehind) {
  FaultSandbox box;
  box.WriteSlowFrames(60);
  WriteFile(box / "output.mov", "old");
  ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
  launch.oneCpu = true;
  Process child(launch);
  ASSERT_TRUE(child.WaitForOutput("Loading: f002.png\n", seconds(30))) << child.out();
  child.Signal(SIGKILL);
  const ProcessResult run = child.Finish(seconds(20));
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(ReadFile(box / "output.mov"), "old");
  EXPECT_EQ(ListDir(box.images()).size(), 61u) << "the run left a file behind";
  EXPECT_NOTHING_LEFT(box);
}

}  // namespace
}  // namespace ovix::test
