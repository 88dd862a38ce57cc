#include "program/stop_signals.h"

#include <csignal>
#include <initializer_list>

#include "program/exit_status.h"

namespace ovix {

namespace {

CancellationToken g_stop;

void OnStopSignal(int signal) { g_stop.Cancel(signal); }

}  // namespace

CancellationToken& StopToken() { return g_stop; }

void InstallSignalHandlers(bool oncePerSignal) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for Enter ends too.
  action.sa_flags = oncePerSignal ? SA_RESETHAND : 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup) stays ignored.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void EndWithStopSignal() {
  const int signal = g_stop.Signal();
  if (signal == 0) return;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int EndRun(int status) {
  if (status != kExitOk) EndWithStopSignal();
  return status;
}

}  // namespace ovix
