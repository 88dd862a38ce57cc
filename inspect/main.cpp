// ovix-inspect: reads QuickTime VR object movies, shows what they hold and
// says what is wrong with them.

#include <cerrno>
#include <cstring>
#include <iostream>

#include "inspect/inspect_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status =
      ovix::RunInspect(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  errno = 0;
  std::cout.flush();
  if (std::cout) return status;
  // A report that did not reach its reader is no report.
  std::cerr << "ovix-inspect: cannot write the report"
            << (errno ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
  return ovix::kInspectUnreadable;
}
