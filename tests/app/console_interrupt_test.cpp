// A console run stopped by SIGINT or SIGTERM while it converts: the process
// ends by that signal, and leaves no scratch frame, no temporary file, and
// output.mov as it was (or, if the signal came only during the final wait,
// complete).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/atom_reader.h"
#include "support/fixtures.h"

extern char** environ;

namespace ovix::test {
namespace {

struct Outcome {
  int status = 0;  // 128 + signal when ended by one
  std::string out;
};

// Runs ovix on `images`, sends `signal` once the first "Loading: " line is out
// (standard input stays open, so a finished run waits for Enter), and waits.
Outcome RunAndStop(const std::string& images, const std::string& tmpdir, int signal) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return {-1, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(in[0], 0);
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Signals ignored by the test runner would stay ignored across exec.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    execl(OVIX_BINARY, OVIX_BINARY, images.c_str(), "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  Outcome outcome;
  bool sent = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.out.append(buffer, static_cast<std::size_t>(n));
    if (!sent && outcome.out.find("Loading: ") != std::string::npos) {
      kill(pid, signal);
      sent = true;
    }
  }
  close(out[0]);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

class ConsoleInterrupt : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleInterrupt, LeavesNothingBehind) {
  const int signal = GetParam();
  ScopedTempDir root;
  const std::string images = root / "images";
  const std::string tmp = root / "tmp";
  MakeDirs(images);
  MakeDirs(tmp);
  // Frames large enough that the run is still busy when the signal comes.
  for (int i = 0; i < 16; ++i) WriteFrame(images + "/v" + std::to_string(i) + ".png", 1200, 900, i);
  WriteFile(images + "/output.mov", "the movie of an earlier run");
  const std::vector<std::string> before = ListDir(images);

  const Outcome run = RunAndStop(images, tmp, signal);
  EXPECT_EQ(ListDir(tmp), std::vector<std::string>{}) << "scratch frames left behind";
  EXPECT_EQ(ListDir(images), before) << "a temporary file was left";
  const std::string movie = ReadFile(images + "/output.mov");
  if (run.out.find("Operation Completed") == std::string::npos) {
    EXPECT_EQ(run.status, 128 + signal) << run.out;
    EXPECT_EQ(movie, "the movie of an earlier run");
  } else {
    // The conversion was over before the signal: the movie is complete.
    EXPECT_EQ(AtomReader(movie).CheckInvariants(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleInterrupt, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
}  // namespace ovix::test
