// ovix-web MOVIE OUTDIR: a web page that plays a QuickTime VR object movie.

#include <csignal>
#include <iostream>

#include "web/web_run.h"

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

int main(int argc, char** argv) {
  // SIGINT, SIGTERM and SIGHUP stop the export between two frames, so that it
  // removes what it began; one that the caller ignores (nohup) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // A file size limit or a closed pipe then shows as a failed write (EFBIG,
  // EPIPE), which removes what the export began, rather than killing it.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const int status = ovix::RunWeb(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                  std::cerr, &g_stopSignal);
  if (g_stopSignal) {
    // End as the signal would have, so that the caller sees it.
    std::signal(g_stopSignal, SIG_DFL);
    std::raise(g_stopSignal);
  }
  return status;
}
