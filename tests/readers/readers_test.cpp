// Movies written by the program, read back by real readers: libquicktime
// must see a QuickTime VR object movie with the right matrix and ranges and
// decode every frame; ffprobe must list the three tracks; ffmpeg must decode
// every frame of the image track. Every decoded frame must match its source
// image within JPEG loss, in matrix order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "readers/object_fixtures.h"
#include "support/fixtures.h"
#include "support/reference_decode.h"

namespace ovix::test {
namespace {

// Mean difference per channel: JPEG at quality 85 keeps these small drawings
// within about 4.5 levels whichever decoder reads them back; any two different
// drawings differ by more than 11.
constexpr double kJpegLoss = 6.0;
constexpr double kOtherImage = 9.0;

struct Shape {
  const char* name;
  int rows, columns;
  int width, height;
  const char* tilt;  // as libquicktime prints min, max, default
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class Readers : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    const Shape& s = GetParam();
    MakeDirs(m_images);
    MakeDirs(m_tmp);
    MakeDirs(m_home);
    MakeDirs(m_frames);
    for (int i = 0; i < s.rows * s.columns; ++i) {
      WriteFrame(m_images + "/view" + std::to_string(i) + ".png", s.width, s.height, i);
      m_sources.push_back(DrawFrame(s.width, s.height, i));
    }
    const RunResult run = RunOvix({m_images, std::to_string(s.rows)}, m_root.path(), "",
                                  {{"TMPDIR", m_tmp}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    m_movie = m_images + "/output.mov";
  }

  // Frame i of the image track must be source i (no flips in console mode).
  void ExpectSources(const std::vector<RgbImage>& decoded, const char* reader) {
    ASSERT_EQ(decoded.size(), m_sources.size()) << reader;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      ASSERT_GT(decoded[i].width, 0) << reader << " frame " << i;
      EXPECT_LT(MeanDifference(decoded[i], m_sources[i]), kJpegLoss) << reader << " frame " << i;
      for (std::size_t other = 0; other < m_sources.size(); ++other) {
        if (other == i) continue;
        EXPECT_GT(MeanDifference(decoded[i], m_sources[other]), kOtherImage)
            << reader << " frame " << i << " looks like source " << other;
      }
    }
  }

  ScopedTempDir m_root;
  const std::string m_images = m_root / "images";
  const std::string m_tmp = m_root / "tmp";
  const std::string m_home = m_root / "home";  // libquicktime keeps its codec list there
  const std::string m_frames = m_root / "frames";
  std::string m_movie;
  std::vector<RgbImage> m_sources;
};

std::map<std::string, std::string> KeyedLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "frame")
      lines[key + " " + value.substr(0, value.find(' '))] = value.substr(value.find(' ') + 1);
    else
      lines[key] = value;
  }
  return lines;
}

TEST_P(Readers, LibquicktimeSeesAnObjectMovieAndDecodesEveryFrame) {
  if (const std::string why = MissingTool(LQT_PROBE, "libquicktime-dev"); !why.empty())
    GTEST_SKIP() << why;
  const Shape& s = GetParam();
  const RunResult probe = ovix::test::Run({LQT_PROBE, m_movie, m_frames}, m_root.path(), "",
                                          {{"HOME", m_home}, {"LIBQUICKTIME_PLUGIN_DIR", ""}});
  ASSERT_EQ(probe.status, 0) << probe.out << probe.err;
  std::map<std::string, std::string> seen = KeyedLines(probe.out);
  EXPECT_EQ(seen["qtvr"], "3") << "not a QuickTime VR object movie (QTVR_OBJ)";
  // Track indices from 0 for the QTVR and object tracks; the image track comes
  // back as the track ID its 'imgt' reference names.
  EXPECT_EQ(seen["tracks"], "0 1 3");
  EXPECT_EQ(seen["rows"], std::to_string(s.rows));
  EXPECT_EQ(seen["columns"], std::to_string(s.columns));
  EXPECT_EQ(seen["pan"], "0 360 0");
  EXPECT_EQ(seen["tilt"], s.tilt);
  EXPECT_EQ(seen["fov"], "10 120 120");
  const int count = s.rows * s.columns;
  EXPECT_EQ(seen["video"],
            std::to_string(s.width) + " " + std::to_string(s.height) + " " + std::to_string(count));
  EXPECT_EQ(seen.count("codec"), 0u)
      << "libquicktime has no decoder for the frames: " << seen["codec"];
  std::vector<RgbImage> decoded;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(seen["frame " + std::to_string(i)], "1") << "libquicktime did not decode frame " << i;
    decoded.push_back(LoadPictureFile(m_frames + "/frame" + std::to_string(i) + ".ppm"));
  }
  ExpectSources(decoded, "libquicktime");
  if (!probe.err.empty()) std::cout << "libquicktime said:\n" << probe.err;
}

TEST_P(Readers, FfprobeListsTheThreeTracks) {
  if (const std::string why = MissingTool(FFPROBE_PROGRAM, "ffmpeg"); !why.empty())
    GTEST_SKIP() << why;
  const Shape& s = GetParam();
  const RunResult probe = ovix::test::Run(
      {FFPROBE_PROGRAM, "-v", "error", "-show_entries",
       "stream=index,codec_type,codec_tag_string,width,height,nb_frames:stream_tags=handler_name",
       "-of", "csv=p=0", m_movie});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.err, "");
  const std::string frames = std::to_string(s.rows * s.columns);
  // The object track's handler name holds its u-umlaut as the Latin-1 byte FC;
  // ffprobe takes the name for UTF-8 and prints U+FFFD in its place.
  EXPECT_EQ(probe.out,
            "0,data,qtvr,1,QTVR Mediensteuerung\n"
            "1,data,[0][0][0][0],1,QTVR Mediensteuerung f\xEF\xBF\xBDr Objekte\n"
            "2,video,jpeg," +
                std::to_string(s.width) + "," + std::to_string(s.height) + "," + frames +
                ",Apple Video Mediensteuerung\n");
}

TEST_P(Readers, FfmpegDecodesEveryFrameOfTheImageTrack) {
  OVIX_NEED_FFMPEG();
  const Shape& s = GetParam();
  const std::string raw = m_root / "frames.rgb";
  const RunResult decode =
      ovix::test::Run({FFMPEG_PROGRAM, "-nostdin", "-v", "error", "-i", m_movie, "-map", "0:2",
                       "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  ASSERT_EQ(decode.status, 0) << decode.err;
  EXPECT_EQ(decode.err, "");
  const std::string pixels = ReadFile(raw);
  const std::size_t frameBytes = static_cast<std::size_t>(s.width) * s.height * 3;
  ASSERT_EQ(pixels.size() % frameBytes, 0u);
  std::vector<RgbImage> decoded;
  for (std::size_t at = 0; at < pixels.size(); at += frameBytes) {
    RgbImage image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.assign(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        pixels.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    decoded.push_back(image);
  }
  ExpectSources(decoded, "ffmpeg");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Readers,
                         ::testing::Values(Shape{"TwoRowsOfFour", 2, 4, 64, 48, "180 -180 0"},
                                           // odd sides: chroma halves that do not divide
                                           Shape{"OneRowOfThreeOddSides", 1, 3, 33, 25, "0 0 0"},
                                           Shape{"ThreeRowsOfOne", 3, 1, 48, 64, "180 -180 0"}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ovix::test
