// FFmpeg's decoders are a module that ovix-inspect and ovix-web load only
// when a frame of a codec other than JPEG must be decoded: ovix's movies
// never load it, an H.264 movie does, and a program without it names the
// codec and the reason while it still exports JPEG frames.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "readers/object_fixtures.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

constexpr const char kFfmpegLibraries[] = "libav|libsw|ovix-video";

// ovix's movie of four drawn photos and an H.264 object movie, in `dir`.
struct Movies {
  explicit Movies(const ScopedTempDir& dir) : ovix(dir / "photos/output.mov"), h264(dir / "h264.mov") {
    MakeDirs(dir / "photos");
    for (int i = 0; i < 4; ++i)
      WriteFrame(dir / ("photos/v" + std::to_string(i) + ".jpg"), 48, 32, i, PhotoFormat::kJpeg);
    const RunResult made = RunOvix({dir / "photos", "2"}, dir.path(), "\n");
    EXPECT_EQ(made.status, 0) << made.err;
    WriteQtvr1Movie(Navg{2, 2}, 64, 48, h264, "-c:v libx264 -pix_fmt yuv420p");
  }
  std::string ovix, h264;
};

TEST(VideoModule, OnlyFramesOfAnotherCodecLoadIt) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  const Movies movies(dir);
  const struct {
    const char* name;
    std::vector<std::string> argv;
    bool loads;
  } cases[] = {
      {"the summary", {OVIX_INSPECT_BINARY, movies.ovix}, false},
      {"--atoms", {OVIX_INSPECT_BINARY, "--atoms", movies.ovix}, false},
      {"--json", {OVIX_INSPECT_BINARY, "--json", movies.ovix}, false},
      {"--frames", {OVIX_INSPECT_BINARY, "--frames", dir / "ovix-frames", movies.ovix}, false},
      {"ovix-web", {OVIX_WEB_BINARY, movies.ovix, dir / "ovix-site"}, false},
      {"the summary of H.264", {OVIX_INSPECT_BINARY, movies.h264}, false},
      {"--frames of H.264", {OVIX_INSPECT_BINARY, "--frames", dir / "h264-frames", movies.h264},
       true},
      {"ovix-web of H.264", {OVIX_WEB_BINARY, movies.h264, dir / "h264-site"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = test::Run(c.argv, dir.path(), "", {{"LD_DEBUG", "files"}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> objects = LoadedObjects(run.err);
    ASSERT_FALSE(objects.empty()) << "the loader told nothing";
    EXPECT_EQ(AnyLoaded(objects, kFfmpegLibraries), c.loads) << run.err;
    EXPECT_EQ(AnyLoaded(objects, "/ovix-video\\.so$"), c.loads) << run.err;
    EXPECT_FALSE(AnyLoaded(objects, "libavformat")) << run.err;
  }
}

TEST(VideoModule, WithoutItAnotherCodecIsAClearErrorAndJpegFramesStillExport) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  const Movies movies(dir);
  // Copies of the programs with no module beside them.
  MakeDirs(dir / "bin");
  const auto copy = [&dir](const char* program, const char* name) {
    const std::string path = dir / (std::string("bin/") + name);
    WriteFile(path, ReadFile(program));
    chmod(path.c_str(), 0755);
    return path;
  };
  const std::string inspect = copy(OVIX_INSPECT_BINARY, "ovix-inspect");
  const std::string web = copy(OVIX_WEB_BINARY, "ovix-web");
  const std::string reason =
      "cannot decode the codec 'avc1': the video decoders cannot be loaded: "
      "ovix-video.so is in none of the folders ";
  const struct {
    const char* name;
    std::vector<std::string> h264, ovix;
    int status;  // each program's status for frames it cannot make
  } cases[] = {
      {"ovix-inspect --frames",
       {inspect, "--frames", dir / "h264-frames", movies.h264},
       {inspect, "--frames", dir / "ovix-frames", movies.ovix},
       2},
      {"ovix-web", {web, movies.h264, dir / "h264-site"}, {web, movies.ovix, dir / "ovix-site"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult h264 = test::Run(c.h264);
    EXPECT_EQ(h264.status, c.status);
    EXPECT_NE(h264.err.find(reason), std::string::npos) << h264.err;
    const RunResult jpeg = test::Run(c.ovix);
    EXPECT_EQ(jpeg.status, 0) << jpeg.err;
  }
  EXPECT_EQ(ListDir(dir / "ovix-frames").size(), 4u);
  EXPECT_TRUE(Exists(dir / "ovix-site/index.html"));
  EXPECT_FALSE(Exists(dir / "h264-site"));
}

}  // namespace
}  // namespace ovix::test
