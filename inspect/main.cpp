// ovix-inspect: reads QuickTime VR object movies, shows what they hold and
// says what is wrong with them.

#include <iostream>

#include "inspect/inspect_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status =
      ovix::RunInspect(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : ovix::kInspectUnreadable;
}
