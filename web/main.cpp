// ovix-web MOVIE OUTDIR: a web page that plays a QuickTime VR object movie.

#include <iostream>

#include "web/web_run.h"

int main(int argc, char** argv) {
  return ovix::RunWeb(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
