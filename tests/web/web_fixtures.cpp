// Writes the object movies that no ovix code wrote into a directory, for the
// browser tests: web_fixtures DIR.
//   lqt-zoom.mov  libquicktime, JPEG, 8 x 3, pan wraps, can zoom (20 to 80 degrees)
//   lqt-row.mov   libquicktime, PNG frames, 6 x 1: one row, decoded and encoded as JPEG
//   qtvr1.mov     QTVR 1.0 ('NAVG'), 8 x 2, starting at pan 90

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "readers/object_fixtures.h"
#include "support/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_fixtures DIR\n");
    return 2;
  }
  using namespace ovix::test;
  const std::string dir = argv[1];
  MakeDirs(dir);
  WriteLqtMovie({"lqt-zoom", "jpeg", 8, 3, 160, 120, 0, 360, 90, 60, -60, 0, 20, 80, 80, 1},
                dir + "/lqt-zoom.mov");
  WriteLqtMovie({"lqt-row", "png", 6, 1, 160, 120, 0, 360, 0, 0, 0, 0, 30, 60, 60, 1},
                dir + "/lqt-row.mov");
  Navg navg;
  navg.columns = 8;
  navg.rows = 2;
  navg.initialHPan = 90;
  navg.startVPan = 30;
  navg.endVPan = -30;
  navg.initialVPan = -30;
  WriteQtvr1Movie(navg, 160, 120, dir + "/qtvr1.mov");
  for (const char* name : {"lqt-zoom.mov", "lqt-row.mov", "qtvr1.mov"}) {
    if (!Exists(dir + "/" + name)) {
      std::fprintf(stderr, "web_fixtures: %s/%s was not written\n", dir.c_str(), name);
      return 1;
    }
  }
  return testing::UnitTest::GetInstance()->failed_test_count() > 0 ? 1 : 0;
}
