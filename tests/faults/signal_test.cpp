// SIGINT, SIGTERM and SIGHUP while a conversion works and while it waits for Enter:
// the unfinished output goes, an old movie stays, and the process ends
// promptly as the signal ends a process (a shell sees 128 + N). Once the movie
// is renamed into place the run has succeeded: a signal during the final wait
// for Enter leaves status 0.

#include <gtest/gtest.h>

#include <csignal>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

using std::chrono::seconds;

const std::string kOldMovie = "an older movie that must survive";

TEST(Signals, StopDuringTheConversionCleansUpAndEndsWithTheSignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    FaultSandbox box;
    box.WriteSlowFrames(60);
    WriteFile(box / "output.mov", kOldMovie);
    const std::vector<std::string> before = ListDir(box.images());
    ProcessLaunch launch = OvixLaunch({box.images(), "3"}, box.images(), box.Env());
    launch.oneCpu = true;  // one worker thread
    Process child(launch);
    ASSERT_TRUE(child.WaitForOutput("Loading: f000.png\n", seconds(30))) << child.out();
    child.Signal(sig);
    const ProcessResult run = child.Finish(seconds(20));
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.signal, sig) << run.out << run.err;
    EXPECT_EQ(run.status, 128 + sig);
    // Stopped before the last frame: the run did not simply finish.
    EXPECT_EQ(run.out.find("Loading: f059.png"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Operation Completed"), std::string::npos);
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFile(box / "output.mov") == kOldMovie) << "the old movie was replaced";
    EXPECT_EQ(ListDir(box.images()), before) << "the run left a file behind";
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(Signals, StopDuringAWaitForEnterEndsTheWaitAndKeepsASuccess) {
  struct Case {
    const char* what;
    bool images;         // a convertible directory, or one without images
    const char* prompt;  // what the run prints before it waits
    bool succeeded;      // status 0 rather than the end by the signal
  };
  for (const Case& c :
       {Case{"after a written movie", true, "\nOperation Completed\nPress Enter to exit", true},
        Case{"after an error", false, "Press Enter to exit", false}}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.what) + ", " + strsignal(sig));
      FaultSandbox box;
      if (c.images) box.WriteFrames(4);
      ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), box.Env());
      launch.keepInputOpen = true;  // nobody presses Enter
      Process child(launch);
      ASSERT_TRUE(child.WaitForOutput(c.prompt, seconds(30))) << child.out();
      child.Signal(sig);
      const ProcessResult run = child.Finish(seconds(20));
      EXPECT_FALSE(run.hung);
      EXPECT_EQ(run.signal, c.succeeded ? 0 : sig) << run.out << run.err;
      EXPECT_EQ(run.status, c.succeeded ? 0 : 128 + sig) << run.out << run.err;
      if (c.images) {
        EXPECT_EQ(MovieProblem(box / "output.mov", 4), "");
      }
      EXPECT_NOTHING_LEFT(box);
    }
  }
}

TEST(Signals, ASignalIgnoredByTheCallerStaysIgnored) {
  // nohup ovix DIR ROWS: a hang-up must not stop the conversion.
  FaultSandbox box;
  box.WriteSlowFrames(30);
  ProcessLaunch launch =
      OvixLaunch({"-c", "trap '' HUP; exec \"$0\" \"$@\"", OVIX_BINARY, box.images(), "3"},
                 box.images(), box.Env());
  launch.program = "/bin/sh";
  launch.oneCpu = true;
  Process child(launch);
  ASSERT_TRUE(child.WaitForOutput("Loading: f000.png\n", seconds(30))) << child.out();
  child.Signal(SIGHUP);
  const ProcessResult run = child.Finish(seconds(60));
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(MovieProblem(box / "output.mov", 30), "");
  EXPECT_NOTHING_LEFT(box);
}

}  // namespace
}  // namespace ovix::test
