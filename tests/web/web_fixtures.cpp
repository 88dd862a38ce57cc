// Writes the object movies that no ovix code wrote into a directory, for the
// browser tests: web_fixtures DIR.
//   lqt-zoom.mov  libquicktime, JPEG, 8 x 3, pan wraps, can zoom (20 to 80 degrees)
//   lqt-row.mov   libquicktime, PNG frames, 6 x 1: one row, decoded and encoded as JPEG
//   lqt-turn.mov  libquicktime, JPEG, 6 x 3, with its 'obji' set to turn on its own
//                 and to wrap tilt, stop pan and swap the controls
//   qtvr1.mov     QTVR 1.0 ('NAVG'), 8 x 2, starting at pan 90

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "movie/object_description.h"
#include "readers/object_fixtures.h"
#include "support/fixtures.h"

namespace {

// Sets the animation and control settings of the object movie at `path` in
// place: the last two 32-bit fields of its 'obji' atom.
bool SetObjectSettings(const std::string& path, std::uint32_t animation, std::uint32_t control) {
  ovix::ObjectDescription movie;
  std::string err;
  if (!ovix::DescribeMovieFile(path, &movie, &err) || movie.objectInfoPath.empty()) return false;
  const std::uint64_t fields = movie.objectInfoOffset + 20;  // after the QT atom header
  char bytes[8];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(animation >> (24 - 8 * i));
    bytes[4 + i] = static_cast<char>(control >> (24 - 8 * i));
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(fields + 80));  // animationSettings, controlSettings
  file.write(bytes, sizeof bytes);
  return static_cast<bool>(file);
}

}  // namespace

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
  WriteLqtMovie({"lqt-turn", "jpeg", 6, 3, 160, 120, 0, 300, 0, 60, -60, 0, 40, 40, 40, 1},
                dir + "/lqt-turn.mov");
  if (!SetObjectSettings(dir + "/lqt-turn.mov", ovix::animation::kAnimateViews,
                         ovix::control::kWrapTilt | ovix::control::kSwapHVControl)) {
    std::fprintf(stderr, "web_fixtures: cannot set the settings of lqt-turn.mov\n");
    return 1;
  }
  Navg navg;
  navg.columns = 8;
  navg.rows = 2;
  navg.initialHPan = 90;
  navg.startVPan = 30;
  navg.endVPan = -30;
  navg.initialVPan = -30;
  WriteQtvr1Movie(navg, 160, 120, dir + "/qtvr1.mov");
  for (const char* name : {"lqt-zoom.mov", "lqt-row.mov", "lqt-turn.mov", "qtvr1.mov"}) {
    if (!Exists(dir + "/" + name)) {
      std::fprintf(stderr, "web_fixtures: %s/%s was not written\n", dir.c_str(), name);
      return 1;
    }
  }
  // The writers report with gtest assertions, which outside a test only mark
  // the current (ad hoc) result as failed.
  return testing::Test::HasFailure() ? 1 : 0;
}
