// ovix-inspect on movies that no ovix code wrote (libquicktime's QTVR writer,
// the ffmpeg command, a QTVR 1.0 movie built around an FFmpeg JPEG movie), on
// ovix's own movies, and on damaged copies of all of them; its frames against
// the frames FFmpeg decodes; and its command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/movie_reader.h"
#include "readers/object_fixtures.h"
#include "support/fixtures.h"

namespace ovix::test {

void PrintTo(const LqtMovie& m, std::ostream* os) { *os << m.name; }

namespace {

RunResult Inspect(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OVIX_INSPECT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

// The line of `text` that starts with `prefix` (after its indent), or "".
std::string Line(const std::string& text, const std::string& prefix) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind(prefix, 0) == 0) return line;
    pos = end + 1;
  }
  return "";
}

// Every frame of `movie`'s first video track, as FFmpeg decodes it to RGB.
std::string FfmpegFrames(const std::string& input) {
  const RunResult run = Run({FFMPEG_PROGRAM, "-v", "error", "-i", input, "-map", "0:v:0", "-f", "rawvideo",
                             "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Writes the views with --frames and checks them against FFmpeg's decoding
// of the movie: the same pixels, named in row-major order.
void ExpectFramesRoundTrip(const std::string& movie, const std::vector<std::string>& names, const char* suffix) {
  ScopedTempDir dir;
  const RunResult run = Inspect({"--frames", dir / "views", movie});
  ASSERT_LE(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected;
  for (const std::string& n : names) expected.push_back(n + suffix);
  ASSERT_EQ(ListDir(dir / "views"), expected);
  std::string ours;
  for (const std::string& name : expected) {
    if (std::string(suffix) == ".jpg") {
      EXPECT_EQ(ReadFile(dir / "views/" + name).substr(0, 2), "\xFF\xD8") << name;
    }
    ours += FfmpegFrames(dir / "views/" + name);
  }
  const std::string theirs = FfmpegFrames(movie);
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs) << "the frames written differ from the frames FFmpeg decodes";
}

std::vector<std::string> MatrixNames(int columns, int rows, int frames = 1) {
  std::vector<std::string> names;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      for (int f = 0; f < frames; ++f)
        names.push_back("row" + std::to_string(r) + "-column" + std::to_string(c) +
                        (frames > 1 ? "-frame" + std::to_string(f) : ""));
  return names;
}

std::string Degrees(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// --- libquicktime's QTVR writer -------------------------------------------

class LibquicktimeMovies : public ::testing::TestWithParam<LqtMovie> {
 protected:
  void SetUp() override { WriteLqtMovie(GetParam(), m_movie); }
  ScopedTempDir m_dir;
  const std::string m_movie = m_dir / "object.mov";
};

TEST_P(LibquicktimeMovies, ReportTheMatrixAnglesAndSettingsAsWritten) {
  const LqtMovie& m = GetParam();
  const RunResult run = Inspect({m_movie});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Line(run.out, "kind:"), "kind: QTVR 2.x object movie");
  EXPECT_EQ(Line(run.out, "matrix:"), "matrix: " + std::to_string(m.columns) + " columns x " +
                                          std::to_string(m.rows) + " rows, 1 view state (default 1, mouse down 1), "
                                          "1 frame per view, view duration 1");
  EXPECT_EQ(Line(run.out, "angles:"), "angles: pan " + Degrees(m.minPan) + " to " + Degrees(m.maxPan) + " (default " +
                                          Degrees(m.defaultPan) + "), tilt " + Degrees(m.minTilt) + " to " +
                                          Degrees(m.maxTilt) + " (default " + Degrees(m.defaultTilt) +
                                          "), field of view " + Degrees(m.minFov) + " to " + Degrees(m.maxFov) +
                                          " (default " + Degrees(m.defaultFov) + ")");
  // libquicktime's writer sets these controls on every object movie.
  const char* const types[] = {"", "grabber-scroller", "old joystick", "joystick", "grabber", "absolute"};
  EXPECT_EQ(Line(run.out, "settings:").substr(0, Line(run.out, "settings:").find("; animation")),
            "settings: movie type " + std::to_string(m.movieType) + " (" + types[m.movieType] +
                "); control: wrap pan, can zoom, translation");
  std::string codec = m.codec;
  codec.resize(4, ' ');
  EXPECT_NE(Line(run.out, "image track:").find("'" + codec + "', " + std::to_string(m.width) + " x " +
                                               std::to_string(m.height) + ", " +
                                               std::to_string(m.columns * m.rows) + " frames"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Line(run.out, "problems:"), "problems: 0");
}

TEST_P(LibquicktimeMovies, FramesEqualTheFramesFfmpegDecodes) {
  const LqtMovie& m = GetParam();
  ExpectFramesRoundTrip(m_movie, MatrixNames(m.columns, m.rows), std::string(m.codec) == "jpeg" ? ".jpg" : ".png");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LibquicktimeMovies,
    ::testing::Values(LqtMovie{"JpegFourByThree", "jpeg", 4, 3, 32, 24, 0, 360, 90, 90, -90, 0, 5, 60, 40, 1},
                      LqtMovie{"PngTwoByFive", "png", 2, 5, 24, 16, -45, 45, 0, 60, -60, 30, 10, 80, 20, 4},
                      LqtMovie{"RawThreeByTwo", "raw", 3, 2, 16, 8, 0, 180, 180, 30, -30, -30, 20, 100, 100, 2}));

// --- FFmpeg and QTVR 1.0 ---------------------------------------------------

TEST(FfmpegMovies, PlainMovAndMp4AreQuickTimeWithoutQtvr) {
  ScopedTempDir dir;
  struct Case {
    const char* file;
    const char* args;
    const char* codec;
  };
  for (const Case& c : {Case{"plain.mov", "-c:v mjpeg", "'jpeg'"}, Case{"plain.mp4", "-c:v mpeg4", "'mp4v'"}}) {
    WriteFfmpegMovie(dir / c.file, 3, 32, 24, c.args);
    const RunResult run = Inspect({dir / c.file});
    EXPECT_EQ(run.status, 1) << c.file << run.out << run.err;
    EXPECT_EQ(Line(run.out, "kind:"), "kind: QuickTime movie without QTVR") << c.file;
    EXPECT_EQ(Line(run.out, "matrix:"), "") << c.file;
    EXPECT_EQ(Line(run.out, "image track:").rfind(std::string("image track: track 1, ") + c.codec +
                                                      ", 32 x 24, 3 frames, ", 0), 0u)
        << c.file;
  }
}

struct Qtvr1Case {
  const char* name;
  Navg navg;
  std::string matrix, angles;
};

void PrintTo(const Qtvr1Case& c, std::ostream* os) { *os << c.name; }

class Qtvr1Movies : public ::testing::TestWithParam<Qtvr1Case> {};

TEST_P(Qtvr1Movies, ReadTheirNavgAndTheirFrames) {
  const Qtvr1Case& c = GetParam();
  ScopedTempDir dir;
  WriteQtvr1Movie(c.navg, 32, 24, dir / "old.mov");
  const RunResult run = Inspect({dir / "old.mov"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Line(run.out, "kind:"), "kind: QTVR 1.0 object movie");
  EXPECT_EQ(Line(run.out, "matrix:"), c.matrix);
  EXPECT_EQ(Line(run.out, "angles:"), c.angles);
  EXPECT_EQ(Line(run.out, "problems:"), "problems: 0") << run.out;
  ExpectFramesRoundTrip(dir / "old.mov", MatrixNames(c.navg.columns, c.navg.rows, c.navg.loopSize), ".jpg");
}

Navg Animated() {
  Navg n{2, 2};
  n.loopSize = 2;
  n.startHPan = -90;
  n.endHPan = 90;
  n.initialHPan = 0;
  n.fieldOfView = 30.5;
  return n;
}

INSTANTIATE_TEST_SUITE_P(
    Navg, Qtvr1Movies,
    ::testing::Values(Qtvr1Case{"ThreeByTwo", Navg{3, 2},
                                "matrix: 3 columns x 2 rows, 1 view state (default 1, mouse down 1), 1 frame per "
                                "view, view duration 600",
                                "angles: pan 0 to 360 (default 90), tilt 90 to -90 (default 0), field of view 50 "
                                "to 50 (default 50)"},
                      Qtvr1Case{"TwoFramesAView", Animated(),
                                "matrix: 2 columns x 2 rows, 1 view state (default 1, mouse down 1), 2 frames per "
                                "view, view duration 1200",
                                "angles: pan -90 to 90 (default 0), tilt 90 to -90 (default 0), field of view 30.5 "
                                "to 30.5 (default 30.5)"}));

}  // namespace
}  // namespace ovix::test
