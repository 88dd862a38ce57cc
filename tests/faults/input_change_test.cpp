// Images that change under the program: one that disappears or becomes
// unreadable between the scan and its load, and entries named like images
// that are not readable files (a dangling link, a link loop, a FIFO). Each is
// an error naming the file; none blocks the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

using std::chrono::seconds;

struct Change {
  const char* what;
  std::function<void(const std::string&)> apply;
  const char* reason;
  bool asOrdinaryUser;  // root reads anything
};

TEST(InputChanges, AnImageChangedBetweenScanAndLoadIsAnErrorNamingIt) {
  const Change changes[] = {
      {"removed", [](const std::string& p) { unlink(p.c_str()); }, "No such file or directory",
       false},
      {"emptied", [](const std::string& p) { EXPECT_EQ(truncate(p.c_str(), 0), 0); },
       "the file is empty", false},
      {"replaced by a directory",
       [](const std::string& p) {
         unlink(p.c_str());
         mkdir(p.c_str(), 0777);
       },
       "not a regular file", false},
      {"replaced by a FIFO",
       [](const std::string& p) {
         unlink(p.c_str());
         mkfifo(p.c_str(), 0666);
       },
       "not a regular file", false},
      {"made unreadable", [](const std::string& p) { chmod(p.c_str(), 0); }, "Permission denied",
       true},
  };
  // The program announces each frame on standard output, one flushed line
  // after another, as frames load in order. Once the test stops reading, the
  // line that would overflow a one-page pipe holds the program still: about
  // 460 frames after the first at most (the page the test read, the page in
  // the pipe, the reorder window), far before the last of 600.
  constexpr int kFrames = 600;
  const std::string last = FrameName(kFrames - 1);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    FaultSandbox box;
    box.WriteFrames(kFrames);
    ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
    launch.oneCpu = true;  // one worker: frames are loaded one after another
    launch.stdoutPipeSize = 4096;
    if (change.asOrdinaryUser) OVIX_AS_ORDINARY_USER(box, &launch);
    Process child(launch);
    // The first frame is announced once the scan has listed them all.
    ASSERT_TRUE(child.WaitForOutput("Loading: " + FrameName(0), seconds(30))) << child.out();
    ASSERT_EQ(child.out().find("Loading: " + last), std::string::npos);
    const std::string changed = box / last;
    change.apply(changed);
    const ProcessResult run = child.Finish(seconds(60));
    EXPECT_CLEAN_FAILURE(run, "'" + changed + "'");
    EXPECT_NE(run.err.find(change.reason), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Loading: " + FrameName(kFrames - 2)), std::string::npos)
        << "the frames before the changed one load";
    EXPECT_FALSE(Exists(box / "output.mov"));
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(InputChanges, EntriesNamedLikeImagesThatAreNoFilesAreErrorsNamingThem) {
  struct Case {
    const char* what;
    std::function<void(const FaultSandbox&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a dangling link",
       [](const FaultSandbox& b) {
         EXPECT_EQ(symlink((b.root() + "/nowhere.png").c_str(), (b / "f002.png").c_str()), 0);
       },
       "No such file or directory"},
      {"two links naming each other",
       [](const FaultSandbox& b) {
         EXPECT_EQ(symlink("f003.png", (b / "f002.png").c_str()), 0);
         unlink((b / "f003.png").c_str());
         EXPECT_EQ(symlink("f002.png", (b / "f003.png").c_str()), 0);
       },
       "Too many levels of symbolic links"},
      {"a FIFO nobody writes to",
       [](const FaultSandbox& b) { mkfifo((b / "f002.png").c_str(), 0666); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultSandbox box;
    box.WriteFrames(4);
    unlink((box / "f002.png").c_str());
    c.make(box);
    WriteFile(box / "output.mov", "old");
    const ProcessResult run =
        RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
    EXPECT_CLEAN_FAILURE(run, "'" + box / "f002.png" + "'");
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(box / "output.mov"), "old");
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(InputChanges, LinkLoopsEndAndADirectoryReachedTwiceCountsOnce) {
  FaultSandbox box;
  box.WriteFrames(2);
  const std::string elsewhere = box.root() + "/elsewhere";
  MakeDirs(elsewhere);
  WriteFrame(elsewhere + "/e0.png", 32, 24, 10);
  WriteFrame(elsewhere + "/e1.png", 32, 24, 11);
  // Two links to the same directory elsewhere; loops back up and onto itself.
  ASSERT_EQ(symlink(elsewhere.c_str(), (box / "ext1").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (box / "ext2").c_str()), 0);
  // up reaches the sandbox root, and the images again
  ASSERT_EQ(symlink("..", (elsewhere + "/up").c_str()), 0);
  MakeDirs(box / "sub");
  ASSERT_EQ(symlink("..", (box / "sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(".", (box / "sub/self").c_str()), 0);
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
  EXPECT_EQ(CrashReport(run), "");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // ext1 first (subdirectories before files, natural order); ext2 is the same
  // directory again and every loop leads back to a directory already walked.
  // The sandbox root, reached through elsewhere/up, holds no image file.
  const std::string loading =
      "Loading: e0.png\nLoading: e1.png\nLoading: f000.png\nLoading: f001.png\n";
  EXPECT_NE(run.out.find("\n\n" + loading + "\nOperation Completed"), std::string::npos) << run.out;
  EXPECT_EQ(MovieProblem(box / "output.mov", 4), "");
  EXPECT_NOTHING_LEFT(box);
}

}  // namespace
}  // namespace ovix::test
