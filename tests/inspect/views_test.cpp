// Every view of object movies from several writers, codecs and layouts of
// time: the picture that --frames writes and the one the site shows for it,
// against the picture the view must show. Each movie holds pictures that
// differ view by view, and view k (row-major) shows the k-th picture that
// FFmpeg decodes from the movie in presentation order.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "readers/object_fixtures.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/picture_compare.h"
#include "support/process.h"

namespace ovix::test {
namespace {

// How a movie is made into `path`: empty, or why the row is skipped.
using MakeMovie = std::function<std::string(const ScopedTempDir& dir, const std::string& path)>;

struct Row {
  const char* name;
  int columns, rows;
  MakeMovie make;
  const char* viewsBy;  // "time" or "sample order"
  double minimumPsnr;   // of a view's picture against its own, after the codec's loss
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Every frame of the first video track of `file`, decoded by FFmpeg to RGB,
// each once, in presentation order. In a movie, FFmpeg is told to leave its
// edit list aside, which would hide the frames of its ends.
std::vector<RgbImage> Decoded(const std::string& file, int width, int height, bool movie = false) {
  std::vector<std::string> argv = {FFMPEG_PROGRAM, "-v", "error"};
  if (movie) argv.insert(argv.end(), {"-ignore_editlist", "1"});
  argv.insert(argv.end(), {"-i", file, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-"});
  const RunResult run = Run(argv);
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  const std::size_t size = std::size_t{3} * static_cast<std::size_t>(width * height);
  std::vector<RgbImage> out;
  for (std::size_t at = 0; at + size <= run.out.size(); at += size)
    out.push_back({width,
                   height,
                   {run.out.begin() + static_cast<std::ptrdiff_t>(at),
                    run.out.begin() + static_cast<std::ptrdiff_t>(at + size)}});
  return out;
}

constexpr int kWidth = 64, kHeight = 48;

// That `shown` is picture `view` of `pictures`, and nearer it than any other.
void ExpectPicture(const RgbImage& shown, const std::vector<RgbImage>& pictures, std::size_t view,
                   double minimum, const std::string& what) {
  const double own = Psnr(shown, pictures[view]);
  EXPECT_GE(own, minimum) << what;
  for (std::size_t other = 0; other < pictures.size(); ++other)
    if (other != view) {
      EXPECT_GT(own, Psnr(shown, pictures[other]) + 3) << what << " against " << other;
    }
}

// The files of each view of the site at `site`, in view order, as its settings name them.
std::vector<std::string> SiteViewFiles(const std::string& site, std::string* folder) {
  for (const std::string& name : ListDir(site))
    if (name.rfind("ovix-", 0) == 0 && name.find('.') == std::string::npos)
      *folder = site + "/" + name;
  const std::string settings = ReadFile(*folder + "/settings.js");
  std::vector<std::string> files;
  std::size_t at = settings.find("\"frames\":[");
  if (at == std::string::npos) return files;
  const std::size_t end = settings.find(']', at);
  for (at = settings.find('"', at + 10); at < end; at = settings.find('"', at + 1)) {
    const std::size_t close = settings.find('"', at + 1);
    files.push_back(settings.substr(at + 1, close - at - 1));
    at = close;
  }
  return files;
}

std::string Line(const std::string& text, const std::string& words) {
  const std::size_t at = text.find(words);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

class Views : public ::testing::TestWithParam<Row> {};

TEST_P(Views, EveryViewOfFramesAndOfTheSiteIsItsOwnPicture) {
  OVIX_NEED_FFMPEG();
  const Row& row = GetParam();
  ScopedTempDir dir;
  const std::string movie = dir / "object.mov";
  if (const std::string skip = row.make(dir, movie); !skip.empty()) GTEST_SKIP() << skip;
  const std::vector<RgbImage> pictures = Decoded(movie, kWidth, kHeight, true);
  const std::size_t views = static_cast<std::size_t>(row.columns * row.rows);
  ASSERT_EQ(pictures.size(), views);

  const RunResult json = test::Run({OVIX_INSPECT_BINARY, "--json", movie});
  EXPECT_NE(json.out.find(std::string("\"views_by\": \"") + row.viewsBy + "\""), std::string::npos)
      << json.out;
  const bool byOrder = std::string(row.viewsBy) == "sample order";
  const std::string note =
      "the views' times do not reach every frame: the frames are taken in their order";

  const RunResult frames = test::Run({OVIX_INSPECT_BINARY, "--frames", dir / "views", movie});
  EXPECT_EQ(frames.status, byOrder ? 1 : 0) << frames.out << frames.err;
  EXPECT_EQ(frames.err, "");
  EXPECT_EQ(frames.out.find(note) != std::string::npos, byOrder) << frames.out;
  if (byOrder)
    EXPECT_NE(Line(frames.out, "problem: ")
                  .find("the views' times do not reach every frame: the "
                        "views at row 0, column "),
              std::string::npos)
        << frames.out;
  else
    EXPECT_NE(frames.out.find("problems: 0"), std::string::npos) << frames.out;
  const std::vector<std::string> files = ListDir(dir / "views");
  ASSERT_EQ(files.size(), views);
  for (std::size_t k = 0; k < views; ++k) {
    const std::vector<RgbImage> shown = Decoded(dir / ("views/" + files[k]), kWidth, kHeight);
    ASSERT_EQ(shown.size(), 1u) << files[k];
    ExpectPicture(shown[0], pictures, k, row.minimumPsnr, "--frames " + files[k]);
  }

  const RunResult web = test::Run({OVIX_WEB_BINARY, movie, dir / "site"});
  ASSERT_EQ(web.status, 0) << web.err;
  EXPECT_EQ(web.out.find(note) != std::string::npos, byOrder) << web.out;
  // The site's JPEG adds its own loss, which on dithered pictures (those of a
  // colour table) is as large as the difference of two views: its pictures
  // are judged at a quarter of their size, where the dither averages out.
  std::vector<RgbImage> quarter;
  for (const RgbImage& p : pictures) quarter.push_back(AreaAverage(p, kWidth / 4, kHeight / 4));
  std::string folder;
  const std::vector<std::string> site = SiteViewFiles(dir / "site", &folder);
  ASSERT_EQ(site.size(), views);
  for (std::size_t k = 0; k < views; ++k) {
    const std::string file = folder + "/" + std::to_string(kWidth) + "/" + site[k];
    const std::vector<RgbImage> shown = Decoded(file, kWidth, kHeight);
    ASSERT_EQ(shown.size(), 1u) << file;
    ExpectPicture(AreaAverage(shown[0], kWidth / 4, kHeight / 4), quarter, k,
                  std::min(row.minimumPsnr, 24.0), "site view " + std::to_string(k));
  }
}

// --- The writers ---------------------------------------------------------------

MakeMovie Ovix(int columns, int rows) {
  return [=](const ScopedTempDir& dir, const std::string& path) {
    MakeDirs(dir / "images");
    for (int i = 0; i < columns * rows; ++i)
      WriteFrame(dir / ("images/view" + std::to_string(100 + i) + ".png"), kWidth, kHeight, i);
    const RunResult run = RunOvix({dir / "images", std::to_string(rows)}, dir.path(), "",
                                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(run.status, 0) << run.err;
    WriteFile(path, ReadFile(dir / "images/output.mov"));
    return std::string();
  };
}

// libquicktime's QTVR writer, or why it cannot write the row: not built, or
// without an encoder for `codec`.
std::string Libquicktime(const LqtMovie& m, const std::string& path) {
  if (std::string why = MissingTool(LQT_OBJECT_WRITER, "libquicktime-dev"); !why.empty())
    return why;
  const std::string err = TryWriteLqtMovie(m, path);
  if (err.find("has no encoder") != std::string::npos) return err;
  EXPECT_EQ(err, "");
  return "";
}

LqtMovie LqtOf(const char* codec, int columns, int rows) {
  return LqtMovie{"", codec, columns, rows, kWidth, kHeight, 0, 360, 0, 90, -90, 0, 10, 50, 50, 1};
}

MakeMovie Lqt(const char* codec, int columns, int rows) {
  return [=](const ScopedTempDir&, const std::string& path) {
    return Libquicktime(LqtOf(codec, columns, rows), path);
  };
}

// A view duration of one movie tick (1/600 s) over frames of a track whose
// time scale is the frame count: every view's time falls in the first frame.
MakeMovie LqtViewsOfOneTick(const char* codec, int columns, int rows) {
  return [=](const ScopedTempDir&, const std::string& path) {
    LqtMovie m = LqtOf(codec, columns, rows);
    m.timeScale = columns * rows;
    m.viewDuration = 1;
    return Libquicktime(m, path);
  };
}

std::string U32(std::uint64_t v) { return BigEndian(v, 4); }

// Every track's edit list begins with an empty edit of `empty` movie units,
// as where a movie's content begins later: the object sample then starts
// there, and so do the views.
MakeMovie LqtAfterAnEmptyEdit(const char* codec, int columns, int rows, std::uint32_t empty) {
  return [=](const ScopedTempDir& dir, const std::string& path) {
    const std::string plain = dir / "plain.mov";
    if (std::string why = Libquicktime(LqtOf(codec, columns, rows), plain); !why.empty())
      return why;
    int edited = 0;
    WriteFile(path,
              RewriteMovieAtom(ReadFile(plain), [&](const std::string& at, std::string* body) {
                if (at != "moov/trak/edts/elst") return;
                // Version and flags, the count, then the edits; the new one goes first.
                const std::uint32_t count = static_cast<std::uint8_t>((*body)[7]);
                *body = body->substr(0, 4) + U32(count + 1) + U32(empty) + U32(0xFFFFFFFF) +
                        U32(0x10000) + body->substr(8);
                ++edited;
              }));
    EXPECT_EQ(edited, 3) << "an edit list in each of the three tracks";
    return std::string();
  };
}

MakeMovie Navg1(Navg navg, const std::string& codecArgs) {
  return [=](const ScopedTempDir&, const std::string& path) {
    WriteQtvr1Movie(navg, kWidth, kHeight, path, codecArgs, "testsrc2");
    return std::string();
  };
}

// A QTVR 1.0 movie whose time scale is `scale` in place of FFmpeg's 1000:
// the movie header, the edit lists and 'NAVG' count in it.
MakeMovie Navg1InTimeScale(std::uint32_t scale, const std::string& codecArgs) {
  return [=](const ScopedTempDir& dir, const std::string& path) {
    Navg navg{3, 2};
    navg.frameDuration = static_cast<int>(scale);
    WriteQtvr1Movie(navg, kWidth, kHeight, dir / "1000.mov", codecArgs, "testsrc2");
    const auto rescale = [&](std::string* body, std::size_t at) {
      std::uint64_t v = 0;
      for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>((*body)[i]);
      body->replace(at, 4, U32(v * scale / 1000));
    };
    WriteFile(
        path,
        RewriteMovieAtom(ReadFile(dir / "1000.mov"), [&](const std::string& at, std::string* body) {
          if (at == "moov/mvhd") {
            body->replace(12, 4, U32(scale));  // after version, flags and two times
            rescale(body, 16);                 // the duration
          } else if (at == "moov/trak/edts/elst") {
            for (std::size_t e = 8; e + 12 <= body->size(); e += 12) rescale(body, e);
          } else if (at == "moov/trak/tkhd") {
            rescale(body, 20);  // after version, flags, two times, the track ID and 4 reserved
          }
        }));
    return std::string();
  };
}

const char* const kH264 = "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p -qp 10";

INSTANTIATE_TEST_SUITE_P(
    WrittenBy, Views,
    ::testing::Values(
        Row{"OvixJpeg", 3, 2, Ovix(3, 2), "time", 30},
        Row{"LibquicktimeJpeg", 3, 2, Lqt("jpeg", 3, 2), "time", 30},
        Row{"LibquicktimePng", 2, 3, Lqt("png", 2, 3), "time", 40},
        Row{"LibquicktimeRaw", 3, 2, Lqt("raw", 3, 2), "time", 40},
        Row{"LibquicktimeYv12", 3, 2, Lqt("yv12", 3, 2), "time", 30},
        Row{"LibquicktimeX264", 3, 2, LqtViewsOfOneTick("avc1", 3, 2), "sample order", 30},
        Row{"LibquicktimeViewsOfOneTick", 3, 2, LqtViewsOfOneTick("jpeg", 3, 2), "sample order",
            30},
        Row{"LibquicktimeAfterAnEmptyEdit", 3, 2, LqtAfterAnEmptyEdit("jpeg", 3, 2, 300), "time",
            30},
        Row{"FfmpegMjpeg", 3, 2, Navg1(Navg{3, 2}, "-c:v mjpeg -q:v 2"), "time", 30},
        Row{"FfmpegPng", 3, 2, Navg1(Navg{3, 2}, "-c:v png"), "time", 60},
        Row{"FfmpegAnimation", 3, 2, Navg1(Navg{3, 2}, "-c:v qtrle -g 3"), "time", 60},
        Row{"FfmpegMpeg4", 3, 2, Navg1(Navg{3, 2}, "-c:v mpeg4 -bf 2 -g 6 -q:v 2"), "time", 30},
        Row{"FfmpegFfv1", 3, 2, Navg1(Navg{3, 2}, "-c:v ffv1"), "time", 40},
        Row{"FfmpegHuffyuv", 3, 2, Navg1(Navg{3, 2}, "-c:v huffyuv"), "time", 40},
        Row{"FfmpegFfvhuff", 3, 2, Navg1(Navg{3, 2}, "-c:v ffvhuff"), "time", 40},
        Row{"FfmpegUtVideo", 3, 2, Navg1(Navg{3, 2}, "-c:v utvideo"), "time", 40},
        // Pixels that index a colour table: the description's own (8 bits of
        // colour), or the grey ramp of depth 40.
        Row{"FfmpegGraphics", 3, 2, Navg1(Navg{3, 2}, "-c:v smc"), "time", 40},
        Row{"FfmpegRawPalette", 3, 2, Navg1(Navg{3, 2}, "-c:v rawvideo -pix_fmt pal8"), "time", 40},
        Row{"FfmpegAnimationGrey", 3, 2, Navg1(Navg{3, 2}, "-c:v qtrle -pix_fmt gray"), "time", 40},
        Row{"FfmpegRawGrey", 3, 2, Navg1(Navg{3, 2}, "-c:v rawvideo -pix_fmt gray"), "time", 40},
        // 'mp4v' names its codec in its 'esds'.
        Row{"FfmpegMp4Mjpeg", 3, 2, Navg1(Navg{3, 2}, "-c:v mjpeg -q:v 2 -f mp4"), "time", 30},
        Row{"FfmpegMp4Png", 3, 2, Navg1(Navg{3, 2}, "-c:v png -f mp4"), "time", 60},
        // FFmpeg's H.264 with B-frames, 'NAVG' in movie units (1000 a
        // second) over a track of 12288 a second.
        Row{"FfmpegH264NavgInMovieUnits", 3, 2,
            Navg1(Navg{3, 2}, std::string(kH264) + " -video_track_timescale 12288"), "time", 30},
        Row{"FfmpegH264InAMovieOf8ASecond", 3, 2,
            Navg1InTimeScale(8, std::string(kH264) + " -video_track_timescale 16384"), "time", 30},
        // Fragmented movies: every sample in fragments, or the first fragment's
        // in the movie's own table; their data counted from an offset each
        // fragment names, or from the start of its 'moof'.
        Row{"FfmpegFragmentedEmptyMovieAtom", 3, 2,
            Navg1(Navg{3, 2}, "-c:v mjpeg -q:v 2 -movflags frag_keyframe+empty_moov"), "time", 30},
        Row{"FfmpegFragmentedH264", 3, 2,
            Navg1(Navg{3, 2}, std::string(kH264) + " -g 2 -movflags frag_keyframe"), "time", 30},
        Row{"FfmpegFragmentedFromTheirMoof", 3, 2,
            Navg1(Navg{3, 2}, std::string(kH264) +
                                  " -g 2 -movflags frag_keyframe+empty_moov+default_base_moof"),
            "time", 30},
        // Frames of 1, 2, 1, 2 ... ticks under a frameDuration of 1 tick.
        Row{"FfmpegUnevenDurations", 4, 2,
            Navg1(
                [] {
                  Navg n{4, 2};
                  n.frameDuration = 1;
                  return n;
                }(),
                "-c:v mjpeg -q:v 2 -vf settb=1/1000,setpts=N+floor(N/2) -fps_mode passthrough "
                "-enc_time_base:v 1/1000 -video_track_timescale 1000"),
            "sample order", 30}));

}  // namespace
}  // namespace ovix::test
