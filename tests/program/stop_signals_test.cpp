// The stop signals, each case in a child process of its own, whose signal
// dispositions and stop token are its own.

#include "program/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace ovix {
namespace {

std::string Disposition(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return "ignored";
  if (now.sa_handler == SIG_DFL) return "default";
  return "caught";
}

struct Case {
  const char* label;
  bool ignoreHangUpFirst;  // as nohup starts a program
  bool oncePerSignal;
  int signals[2];  // raised in this order; 0 for none
  // What the child saw: the token's signal, then the dispositions of
  // SIGINT, SIGHUP, SIGPIPE and SIGXFSZ.
  const char* seen;
  int status;   // what the work ended with, handed to EndRun
  int endedBy;  // the signal that ended the child, or 0 for an exit with `status`
};

const Case kCases[] = {
    {"no signal", false, false, {0, 0}, "0 caught caught ignored ignored", 1, 0},
    {"the first signal is the one kept, and ends the process",
     false,
     false,
     {SIGTERM, SIGINT},
     "15 caught caught ignored ignored",
     1,
     SIGTERM},
    {"a hang-up ignored by the caller stays ignored",
     true,
     false,
     {SIGHUP, 0},
     "0 caught ignored ignored ignored",
     0,
     0},
    {"once per signal: the handler gives way after its first signal",
     false,
     true,
     {SIGINT, 0},
     "2 default caught ignored ignored",
     1,
     SIGINT},
    {"a signal after the work succeeded leaves its status",
     false,
     false,
     {SIGINT, 0},
     "2 caught caught ignored ignored",
     0,
     0},
};

TEST(StopSignals, SetTheTokenAndEndAFailedRunByTheSignal) {
  for (const Case& c : kCases) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      if (c.ignoreHangUpFirst) std::signal(SIGHUP, SIG_IGN);
      InstallSignalHandlers(c.oncePerSignal);
      for (int signal : c.signals)
        if (signal != 0) std::raise(signal);
      const std::string seen = std::to_string(StopToken().Signal()) + " " + Disposition(SIGINT) +
                               " " + Disposition(SIGHUP) + " " + Disposition(SIGPIPE) + " " +
                               Disposition(SIGXFSZ);
      if (write(pipeEnds[1], seen.data(), seen.size()) != static_cast<ssize_t>(seen.size()))
        _exit(3);
      close(pipeEnds[1]);
      _exit(EndRun(c.status));
    }
    close(pipeEnds[1]);
    std::string seen;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(seen, c.seen) << c.label;
    if (c.endedBy != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << c.label;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.label;
    }
  }
}

}  // namespace
}  // namespace ovix
