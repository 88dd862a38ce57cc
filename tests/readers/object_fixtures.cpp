/*
 * Makes movies for the tests: external tools write plain ones, then QuickTime VR atoms are spliced
 * into their bytes. The byte-level functions take a whole file as a string and return a changed
 * copy, so their results can be chained. An atom here is a 4-byte big-endian size that counts its
 * own 8-byte header, a 4-byte type and a body, so an insertion must also raise the size of the
 * atoms around it. Where the movie atom comes before the media, the file offsets stored in the
 * movie must move as well.
 */
#include "object_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "support/byte_layout.h"
#include "support/fixtures.h"

namespace ovix::test {

namespace {

// Signed 16.16 fixed point, cut towards zero. The step through int32_t gives negative angles their
// two's complement bits: -1.5 becomes -98304, written as FF FE 80 00.
std::string Fixed(double degrees) {
  return BigEndian(static_cast<std::uint32_t>(static_cast<std::int32_t>(degrees * 65536.0)), 4);
}

// Reads a big-endian number; the caller makes sure that four bytes are there. The cast to unsigned
// char keeps a byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t U32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

// Overwrites four bytes with four, so positions found earlier in the string stay valid.
void SetU32At(std::string& b, std::size_t at, std::uint32_t v) {
  b.replace(at, 4, BigEndian(v, 4));
}

}  // namespace

// Empty when the tool can be run, otherwise the reason to show. `program` has to be a path, since
// access() does not search PATH.
std::string MissingTool(const char* program, const char* package) {
  if (*program != '\0' && access(program, X_OK) == 0) return "";
  return std::string("a tool is not installed: install Debian's ") + package +
         " and configure the build again";
}

// The arguments are positional and must keep the order in which lqt_object_writer reads argv. All
// 20 are passed, the program included, so its optional last three are in use too.
std::string TryWriteLqtMovie(const LqtMovie& m, const std::string& path) {
  const auto f = [](float v) { return std::to_string(v); };
  const RunResult run =
      Run({LQT_OBJECT_WRITER,
           path,
           m.codec,
           std::to_string(m.columns),
           std::to_string(m.rows),
           std::to_string(m.width),
           std::to_string(m.height),
           f(m.minPan),
           f(m.maxPan),
           f(m.defaultPan),
           f(m.minTilt),
           f(m.maxTilt),
           f(m.defaultTilt),
           f(m.minFov),
           f(m.maxFov),
           f(m.defaultFov),
           std::to_string(m.movieType),
           std::to_string(m.timeScale),
           std::to_string(m.frameDuration),
           std::to_string(m.viewDuration)},
          ".", "",
          // libquicktime keeps its codec list in HOME: give it the movie's directory.
          {{"HOME", path.substr(0, path.rfind('/') + 1)}, {"LIBQUICKTIME_PLUGIN_DIR", ""}});
  // A failure without any error output still gets a text, because an empty result means success.
  return run.status == 0 ? "" : run.err.empty() ? "lqt_object_writer failed" : run.err;
}

// ASSERT_EQ returns from this function only, so a caller that cannot go on without the movie has
// to check for the fatal failure itself.
void WriteLqtMovie(const LqtMovie& m, const std::string& path) {
  const std::string err = TryWriteLqtMovie(m, path);
  ASSERT_EQ(err, "");
}

// One frame a second at 600 ticks a second makes each frame last 600 ticks, unless `codecArgs`
// change that.
void WriteFfmpegMovie(const std::string& path, int frames, int width, int height,
                      const std::string& codecArgs, const std::string& picture) {
  // The fixed options come first: where `codecArgs` give one of them again
  // (another -video_track_timescale, say), theirs is the last and counts.
  std::vector<std::string> argv = {
      FFMPEG_PROGRAM,
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      picture + "=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=1",
      "-frames:v",
      std::to_string(frames),
      "-video_track_timescale",
      "600",
      "-fflags",
      "+bitexact",
      "-map_metadata",
      "-1"};
  // Splits at single spaces without any quoting, so no argument can hold a space. Of "-c:v  png"
  // the first word ends at 4, the empty word between the two spaces is skipped, and "png" is taken
  // from 6 to 9.
  std::size_t start = 0;
  while (start < codecArgs.size()) {
    const std::size_t space = codecArgs.find(' ', start);
    const std::size_t end = space == std::string::npos ? codecArgs.size() : space;
    if (end > start) argv.push_back(codecArgs.substr(start, end - start));
    start = end + 1;
  }
  argv.push_back(path);
  const RunResult run = Run(argv);
  ASSERT_EQ(run.status, 0) << run.err;
}

// The pictures that WriteFfmpegMovie encodes for the same `picture` and size, but raw, to compare
// decoded views with.
std::vector<RgbImage> FfmpegPictureFrames(const std::string& picture, int frames, int width,
                                          int height) {
  const RunResult run =
      Run({FFMPEG_PROGRAM, "-v", "error", "-f", "lavfi", "-i",
           picture + "=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=1",
           "-frames:v", std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Three bytes a pixel, with no padding between rows. Width and height must be positive, as the
  // loop below advances by this size.
  const std::size_t size =
      std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<RgbImage> out;
  for (std::size_t at = 0; at + size <= run.out.size(); at += size)
    out.push_back({width,
                   height,
                   {run.out.begin() + static_cast<std::ptrdiff_t>(at),
                    run.out.begin() + static_cast<std::ptrdiff_t>(at + size)}});
  EXPECT_EQ(out.size(), static_cast<std::size_t>(frames));
  return out;
}

// The fields go out in the atom's own order, in which the vertical pan has its end before its
// start. Eight 2-byte numbers, seven 4-byte angles and the reserved 4 bytes make a body of 48, so
// the atom is 56 bytes long.
std::string NavgAtom(const Navg& n) {
  std::string body;
  for (int v : {1, n.columns, n.rows, 0, n.loopSize, n.frameDuration, n.movieType, 0})
    body += BigEndian(static_cast<std::uint32_t>(v), 2);
  for (double v : {n.fieldOfView, n.startHPan, n.endHPan, n.endVPan, n.startVPan, n.initialHPan,
                   n.initialVPan})
    body += Fixed(v);
  body += BigEndian(0, 4);  // reserved2
  return BigEndian(8 + body.size(), 4) + "NAVG" + body;
}

namespace {

// The offset of the top-level 'moov', which must follow the media data so that
// growing it moves no sample; npos (and a failed test) when there is none.
std::size_t MovieAtomAfterMediaData(const std::string& bytes) {
  std::size_t pos = 0, moov = std::string::npos;
  bool mdatBefore = false;
  while (pos + 8 <= bytes.size()) {
    const std::string type = bytes.substr(pos + 4, 4);
    if (type == "mdat") mdatBefore = true;
    if (type == "moov") moov = pos;
    std::uint64_t size = U32At(bytes, pos);
    if (size == 1 && pos + 16 <= bytes.size())  // a 64-bit size follows the type
      size = std::uint64_t{U32At(bytes, pos + 8)} << 32 | U32At(bytes, pos + 12);
    // A size below 8 cannot cover the header, and a size of 0 would keep the walk in place for
    // ever.
    if (size < 8) break;
    pos += size;
  }
  EXPECT_NE(moov, std::string::npos) << "no moov";
  EXPECT_TRUE(mdatBefore) << "the movie atom must follow the media data";
  return moov;
}

}  // namespace

// Puts `items`, which must be whole atoms, at the end of the movie's user data, or into a new
// 'udta' at the end of the movie atom if it has none.
std::string AddMovieUserData(const std::string& bytes, const std::string& items) {
  const std::size_t moov = MovieAtomAfterMediaData(bytes);
  if (moov == std::string::npos) return bytes;
  std::string out = bytes;
  const std::size_t moovEnd = moov + U32At(out, moov);
  std::size_t udta = std::string::npos;
  for (std::size_t at = moov + 8; at + 8 <= moovEnd; at += U32At(out, at))
    if (out.compare(at + 4, 4, "udta") == 0) udta = at;
  if (udta == std::string::npos) {
    out.insert(moovEnd, BigEndian(8 + items.size(), 4) + "udta" + items);
    // The movie grows by the new header too: 68 bytes of items add 76.
    SetU32At(out, moov, U32At(out, moov) + 8 + static_cast<std::uint32_t>(items.size()));
  } else {
    // The insertion point comes from the old size, so this has to run before the sizes are raised.
    // Both headers lie before that point and do not move.
    out.insert(udta + U32At(out, udta), items);
    SetU32At(out, udta, U32At(out, udta) + static_cast<std::uint32_t>(items.size()));
    SetU32At(out, moov, U32At(out, moov) + static_cast<std::uint32_t>(items.size()));
  }
  return out;
}

// `atom` brings its own header and becomes the last child of the movie atom.
std::string AddMovieAtom(const std::string& bytes, const std::string& atom) {
  const std::size_t moov = MovieAtomAfterMediaData(bytes);
  if (moov == std::string::npos) return bytes;
  std::string out = bytes;
  out.insert(moov + U32At(out, moov), atom);
  SetU32At(out, moov, U32At(out, moov) + static_cast<std::uint32_t>(atom.size()));
  return out;
}

void WriteQtvr1Movie(const Navg& navg, int width, int height, const std::string& path,
                     const std::string& codecArgs, const std::string& picture) {
  const std::string plain = path + ".plain.mov";
  WriteFfmpegMovie(plain, navg.columns * navg.rows * navg.loopSize, width, height, codecArgs,
                   picture);
  // 12 is the 8-byte header and the four characters of the body.
  const std::string ctyp = BigEndian(12, 4) + "ctyp" + "stna";
  const std::string bytes = ReadFile(plain);
  // A fragmented movie's movie atom comes before its media.
  const bool movieFirst = bytes.find("moov") < bytes.find("mdat");
  // With the movie first, growing it pushes the media along, so the stored offsets need shifting;
  // with the media first, a plain insertion will do.
  WriteFile(path, movieFirst ? AddUserDataBeforeTheMedia(bytes, ctyp + NavgAtom(navg))
                             : AddMovieUserData(bytes, ctyp + NavgAtom(navg)));
  std::remove(plain.c_str());
}

namespace {

// The atoms of `bytes[begin, end)` at `path`, each leaf given to `edit`,
// containers rebuilt around what their children became.
std::string Rewritten(const std::string& bytes, std::size_t begin, std::size_t end,
                      const std::string& path, const AtomEdit& edit) {
  // Atoms whose body is nothing but child atoms. A type not listed here is a leaf, handed to
  // `edit` whole, whatever it holds.
  static const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf", "stbl", "dinf",
                                                    "edts", "udta", "tref", "moof", "traf"};
  std::string out;
  for (std::size_t at = begin; at + 8 <= end;) {
    const std::uint32_t size = U32At(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    // The size is checked before it is used to cut or to advance. What cannot be parsed is copied
    // as it stands, and the test fails.
    if (size < 8 || at + size > end) {
      ADD_FAILURE() << "an atom that is not whole at offset " << at;
      return out + bytes.substr(at, end - at);
    }
    // Paths are built from the top, as in "moov/trak/mdia/minf/stbl/stco".
    const std::string here = path.empty() ? type : path + "/" + type;
    std::string body = kContainers.count(type) ? Rewritten(bytes, at + 8, at + size, here, edit)
                                               : bytes.substr(at + 8, size - 8);
    if (!kContainers.count(type)) edit(here, &body);
    // The size is taken from the finished body, so an edit may lengthen or shorten a leaf and each
    // container around it comes out right.
    out += BigEndian(8 + body.size(), 4) + type + body;
    at += size;
  }
  return out;
}

}  // namespace

// Starts at the movie atom's own header, so the paths given to `edit` begin with "moov" and its
// size is rebuilt as well. The bytes around it are copied unchanged.
std::string RewriteMovieAtom(const std::string& bytes, const AtomEdit& edit) {
  const std::size_t moov = MovieAtomAfterMediaData(bytes);
  if (moov == std::string::npos) return bytes;
  const std::size_t end = moov + U32At(bytes, moov);
  return bytes.substr(0, moov) + Rewritten(bytes, moov, end, "", edit) + bytes.substr(end);
}

std::string AddUserDataBeforeTheMedia(const std::string& bytes, const std::string& items) {
  std::size_t moov = std::string::npos, pos = 0;
  while (pos + 8 <= bytes.size() && moov == std::string::npos) {
    if (bytes.compare(pos + 4, 4, "moov") == 0) moov = pos;
    pos += U32At(bytes, pos);
  }
  if (moov == std::string::npos) {
    ADD_FAILURE() << "no moov";
    return bytes;
  }
  // The end in the old layout, which is what the stored offsets still refer to.
  const std::size_t moovEnd = moov + U32At(bytes, moov);
  const std::string udta = BigEndian(8 + items.size(), 4) + "udta" + items;
  const std::uint64_t delta = udta.size();
  // Every offset into the file past the movie atom moves by what it gains.
  const auto shift = [&](std::string* body, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
      v = v << 8 | static_cast<unsigned char>((*body)[at + static_cast<std::size_t>(i)]);
    // With the movie ending at 900 and a gain of 76, an offset of 1000 becomes 1076, while one of
    // 800 points before the insertion and stays.
    if (v >= moovEnd)
      body->replace(at, static_cast<std::size_t>(width),
                    BigEndian(v + delta, static_cast<std::size_t>(width)));
  };
  const AtomEdit edit = [&](const std::string& path, std::string* body) {
    const std::string type = path.substr(path.size() - 4);
    if (type == "stco" || type == "co64") {
      const int width = type == "stco" ? 4 : 8;
      // The entries start after 4 bytes of version and flags and 4 of entry count.
      for (std::size_t at = 8; at + static_cast<std::size_t>(width) <= body->size();
           at += static_cast<std::size_t>(width))
        shift(body, at, width);
    } else if (path == "moof/traf/tfhd" && (static_cast<unsigned char>((*body)[3]) & 1)) {
      shift(body, 8, 8);  // the base data offset, after version, flags and the track ID
    }
  };
  // The edit replaces offsets by others of the same width, so the movie keeps its length here and
  // `delta` stays the whole growth.
  std::string movie = Rewritten(bytes, moov, moovEnd, "", edit);
  movie.insert(movie.size(), udta);
  movie.replace(0, 4, BigEndian(U32At(movie, 0) + delta, 4));
  // What follows the movie is rewritten too, because fragments ('moof') there can hold absolute
  // offsets of their own.
  return bytes.substr(0, moov) + movie + Rewritten(bytes, moovEnd, bytes.size(), "", edit);
}

// A size past the end returns all the bytes.
std::string Truncated(const std::string& bytes, std::size_t size) { return bytes.substr(0, size); }

// Inverts the bits set in `mask`: 0x0F with a mask of 0x01 becomes 0x0E. The offset must lie
// inside the string, which is the function's own copy.
std::string Flipped(std::string bytes, std::size_t offset, std::uint8_t mask) {
  bytes[offset] = static_cast<char>(bytes[offset] ^ mask);
  return bytes;
}

}  // namespace ovix::test
