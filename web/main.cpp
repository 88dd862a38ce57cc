// ovix-web MOVIE OUTDIR: a web page that plays a QuickTime VR object movie.

#include <iostream>

#include "program/stop_signals.h"
#include "web/web_run.h"

int main(int argc, char** argv) {
  // A stop signal ends the export between two frames, which removes what it
  // began; the process then ends by that signal, so that the caller sees it.
  // Once index.html is renamed into place the export has succeeded, and a
  // signal after that leaves status 0.
  ovix::InstallSignalHandlers(false);
  const int status = ovix::RunWeb(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                  std::cerr, &ovix::StopToken());
  return ovix::EndRun(status);
}
