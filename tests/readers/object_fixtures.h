#pragma once
// Object movies and other QuickTime files that no ovix code wrote, made in the
// test: by libquicktime's own QTVR writer, by the ffmpeg command, and a QTVR
// 1.0 object movie built from the 'NAVG' layout around an FFmpeg-written JPEG
// movie; plus damaged copies of any file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frames/rgb_image.h"

namespace ovix::test {

/// Empty when `program` (a path, "" when the build found none) can run; else
/// why a test that needs it skips: install Debian's `package`.
std::string MissingTool(const char* program, const char* package);

/// Skips the test unless ffmpeg can run.
#define OVIX_NEED_FFMPEG()                                                                       \
  if (const std::string why = ::ovix::test::MissingTool(FFMPEG_PROGRAM, "ffmpeg"); !why.empty()) \
  GTEST_SKIP() << why
/// Skips the test unless libquicktime's object writer was built.
#define OVIX_NEED_LIBQUICKTIME()                                                                \
  if (const std::string why = ::ovix::test::MissingTool(LQT_OBJECT_WRITER, "libquicktime-dev"); \
      !why.empty())                                                                             \
  GTEST_SKIP() << why

/// What lqt_object_writer is asked to write.
struct LqtMovie {
  const char* name;
  const char* codec;  // "jpeg", "png" or "raw"
  int columns, rows;
  int width, height;
  float minPan, maxPan, defaultPan;
  float minTilt, maxTilt, defaultTilt;
  float minFov, maxFov, defaultFov;
  int movieType;
  // The track's ticks a second, a frame's duration in them, and the
  // object's viewDuration as libquicktime is given it (which it writes in
  // 'obji', where the movie's time scale of 600 counts it).
  int timeScale = 24, frameDuration = 1, viewDuration = 25;
};

/// Writes `movie` to `path` with libquicktime: "", or what the writer said
/// when it could not ("libquicktime has no encoder for 'avc1'").
std::string TryWriteLqtMovie(const LqtMovie& movie, const std::string& path);

/// Writes `movie` to `path` with libquicktime; fails the test when it cannot.
void WriteLqtMovie(const LqtMovie& movie, const std::string& path);

/// Writes `frames` frames of FFmpeg's test picture `picture` (a lavfi
/// source: "testsrc", "testsrc2"), `width` x `height`, with the ffmpeg
/// arguments `codecArgs` (e.g. "-c:v mjpeg") to `path`, whose suffix picks the
/// container (.mov, .mp4). Each frame lasts 600 ticks of a 600 time scale.
void WriteFfmpegMovie(const std::string& path, int frames, int width, int height,
                      const std::string& codecArgs, const std::string& picture = "testsrc");

/// The first `frames` frames of FFmpeg's test picture `picture`, `width` x
/// `height`, as FFmpeg draws them (RGB, before any codec): the source of
/// the movies above. Fails the test when ffmpeg cannot make them.
std::vector<RgbImage> FfmpegPictureFrames(const std::string& picture, int frames, int width,
                                          int height);

/// The 'NAVG' fields of a QTVR 1.0 object movie.
struct Navg {
  int columns, rows;
  int loopSize = 1;
  int frameDuration = 1000;  // in movie units: FFmpeg's movies count 1000 a second
  int movieType = 1;
  double fieldOfView = 50, startHPan = 0, endHPan = 360, endVPan = -90, startVPan = 90,
         initialHPan = 90, initialVPan = 0;
};

/// A 'NAVG' atom holding `navg`: its 8-byte header and 48 bytes of fields.
std::string NavgAtom(const Navg& navg);

/// Writes a QTVR 1.0 object movie to `path`: an FFmpeg movie of
/// columns x rows x loopSize frames (JPEG, unless `codecArgs` pick another
/// codec) of `picture`, whose movie user data gains ctyp 'stna' and the
/// 'NAVG' atom.
void WriteQtvr1Movie(const Navg& navg, int width, int height, const std::string& path,
                     const std::string& codecArgs = "-c:v mjpeg -q:v 3",
                     const std::string& picture = "testsrc");

/// `bytes` with the movie atom's user data given `items` (whole atoms) at its
/// end; the movie atom must follow the media data, so no offset moves.
std::string AddMovieUserData(const std::string& bytes, const std::string& items);

/// `bytes` with a user data atom of `items` added at the end of the movie
/// atom, which comes before the media (as in a fragmented movie): the chunk
/// offsets and the fragments' base data offsets past it move with the media.
std::string AddUserDataBeforeTheMedia(const std::string& bytes, const std::string& items);

/// `bytes` with `atom` (a whole atom) added at the end of the movie atom, after
/// the atoms it holds; the movie atom must follow the media data.
std::string AddMovieAtom(const std::string& bytes, const std::string& atom);

/// Changes the body of a leaf atom at `path` ("moov/trak/edts/elst"; the
/// same path for each track) in place.
using AtomEdit = std::function<void(const std::string& path, std::string* body)>;

/// `bytes` with every leaf atom of the movie atom given to `edit`, and the
/// containers around them sized anew; the movie atom must follow the media
/// data, so no offset moves.
std::string RewriteMovieAtom(const std::string& bytes, const AtomEdit& edit);

/// The file's bytes cut to `size`, or with byte `offset` XORed with `mask`.
std::string Truncated(const std::string& bytes, std::size_t size);
std::string Flipped(std::string bytes, std::size_t offset, std::uint8_t mask);

}  // namespace ovix::test
