// ovix-inspect on movies that no ovix code wrote (libquicktime's QTVR writer,
// the ffmpeg command, a QTVR 1.0 movie built around an FFmpeg JPEG movie), on
// ovix's own movies, and on damaged copies of all of them; its frames against
// the frames FFmpeg decodes; and its command line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inspect/json_output.h"
#include "movie/movie_reader.h"
#include "readers/object_fixtures.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/text_cases.h"

namespace ovix::test {

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. That lookup does
// not see into an unnamed namespace from the enclosing one, so the function has to stay outside
// the one below.
void PrintTo(const LqtMovie& m, std::ostream* os) { *os << m.name; }

namespace {

RunResult Inspect(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OVIX_INSPECT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

// The line of `text` that starts with `prefix` (after its indent), or "".
std::string Line(const std::string& text, const std::string& prefix) {
  // Takes the text line by line and returns the first match, so a caller that wants a later line
  // of the same kind needs a longer prefix, such as "note: mdat" instead of "note: ".
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline. `end + 1` then passes the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // On a blank line find_first_not_of gives npos, and erase then empties the line instead of
    // failing.
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind(prefix, 0) == 0) return line;
    pos = end + 1;
  }
  return "";
}

// Every frame of `movie`'s first video track, as FFmpeg decodes it to RGB.
std::string FfmpegFrames(const std::string& input) {
  // The frames come back end to end with no header, three bytes a pixel, so a frame of 32 x 24
  // takes 2304 bytes. That lets frames decoded one file at a time be joined and compared with a
  // whole movie.
  const RunResult run = Run({FFMPEG_PROGRAM, "-v", "error", "-i", input, "-map", "0:v:0", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"});
  // The check does not stop the caller, which still gets whatever output there was. Callers notice
  // a short result when they compare sizes.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Writes the views with --frames and checks them against FFmpeg's decoding
// of the movie: the same pixels, named in row-major order. `tolerance` is the
// mean difference per byte allowed where the two convert from YUV to RGB.
void ExpectFramesRoundTrip(const std::string& movie, const std::vector<std::string>& names,
                           const char* suffix, double tolerance = 0) {
  ScopedTempDir dir;
  const RunResult run = Inspect({"--frames", dir / "views", movie});
  // Status 1 means the movie was read but has something to report, and its views are still
  // written, so only higher statuses stop here. A failed ASSERT leaves this helper alone; the
  // calling test goes on.
  ASSERT_LE(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected;
  for (const std::string& n : names) expected.push_back(n + suffix);
  // The listing is compared in order, so `names` has to be in sorted order already. MatrixNames
  // meets that as long as no index reaches two digits.
  ASSERT_EQ(ListDir(dir / "views"), expected);
  std::string ours;
  for (const std::string& name : expected) {
    if (std::string(suffix) == ".jpg") {
      EXPECT_EQ(ReadFile(dir / "views/" + name).substr(0, 2), "\xFF\xD8") << name;
    }
    // Joining in name order puts the views in the order in which FFmpeg gives the movie's frames,
    // which makes this a check of the naming as well as of the pixels.
    ours += FfmpegFrames(dir / "views/" + name);
  }
  const std::string theirs = FfmpegFrames(movie);
  // Equal sizes mean equal numbers of frames, and the loop below needs them to index both strings.
  ASSERT_EQ(ours.size(), theirs.size());
  if (tolerance == 0) {
    // Comparing inside EXPECT_TRUE keeps the raw pixels out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(ours == theirs) << "the frames written differ from the frames FFmpeg decodes";
    return;
  }
  // The sum of absolute differences is divided by the number of bytes. Six frames of 32 x 24 are
  // 13824 bytes, so a tolerance of 3.0 allows a sum of 41472. The casts matter where char is
  // signed: 0xFF against 0x00 must count as 255, not 1.
  double difference = 0;
  for (std::size_t i = 0; i < ours.size(); ++i)
    difference +=
        std::abs(static_cast<unsigned char>(ours[i]) - static_cast<unsigned char>(theirs[i]));
  EXPECT_LE(difference / static_cast<double>(ours.size()), tolerance);
}

// Takes columns before rows, the reverse of WriteOvixMovie. The numbers are not padded, so this
// matches the tool's names only while each dimension is at most 10. Two columns, one row and two
// frames give row0-column0-frame0, row0-column0-frame1, row0-column1-frame0 and
// row0-column1-frame1.
std::vector<std::string> MatrixNames(int columns, int rows, int frames = 1) {
  std::vector<std::string> names;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      for (int f = 0; f < frames; ++f)
        names.push_back("row" + std::to_string(r) + "-column" + std::to_string(c) +
                        (frames > 1 ? "-frame" + std::to_string(f) : ""));
  return names;
}

std::string Plural(int n, const std::string& one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Default stream formatting drops trailing zeros, so 360 gives "360" and 30.5 gives "30.5".
// std::to_string would give six decimals and match no line of the report.
std::string Degrees(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// --- libquicktime's QTVR writer -------------------------------------------

class LibquicktimeMovies : public ::testing::TestWithParam<LqtMovie> {
 protected:
  void SetUp() override {
    OVIX_NEED_LIBQUICKTIME();
    WriteLqtMovie(GetParam(), m_movie);
  }
  // Declared before m_movie, whose initialiser uses it; members are initialised in the order of
  // their declaration.
  ScopedTempDir m_dir;
  const std::string m_movie = m_dir / "object.mov";
};

TEST_P(LibquicktimeMovies, ReportTheMatrixAnglesAndSettingsAsWritten) {
  const LqtMovie& m = GetParam();
  const RunResult run = Inspect({m_movie});
  // Status 0 needs both a QTVR movie and a report without problems. A plain movie gives 1, as the
  // FFmpeg test below shows.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Line(run.out, "kind:"), "kind: QTVR 2.x object movie");
  EXPECT_EQ(Line(run.out, "matrix:"), "matrix: " + std::to_string(m.columns) + " columns x " +
                                          std::to_string(m.rows) +
                                          " rows, 1 view state (default 1, mouse down 1), "
                                          "1 frame per view, view duration " +
                                          std::to_string(m.viewDuration));
  EXPECT_EQ(Line(run.out, "angles:"),
            "angles: pan " + Degrees(m.minPan) + " to " + Degrees(m.maxPan) + " (default " +
                Degrees(m.defaultPan) + "), tilt " + Degrees(m.minTilt) + " to " +
                Degrees(m.maxTilt) + " (default " + Degrees(m.defaultTilt) + "), field of view " +
                Degrees(m.minFov) + " to " + Degrees(m.maxFov) + " (default " +
                Degrees(m.defaultFov) + ")");
  // libquicktime's writer sets these controls on every object movie.
  const char* const types[] = {"",         "grabber-scroller", "old joystick",
                               "joystick", "grabber",          "absolute"};
  // Only the part before the animation settings is compared, because the parameters say nothing
  // about the rest. The movie type indexes `types`, which starts with a placeholder because the
  // types count from 1: a type of 4 reads "grabber".
  EXPECT_EQ(Line(run.out, "settings:").substr(0, Line(run.out, "settings:").find("; animation")),
            "settings: movie type " + std::to_string(m.movieType) + " (" + types[m.movieType] +
                "); control: wrap pan, can zoom, translation");
  std::string codec = m.codec;
  // Codec codes are four characters long and the report prints them whole, so "png" and "raw" are
  // expected with a trailing space.
  codec.resize(4, ' ');
  EXPECT_NE(
      Line(run.out, "image track:")
          .find("'" + codec + "', " + std::to_string(m.width) + " x " + std::to_string(m.height) +
                ", " + std::to_string(m.columns * m.rows) + " frames"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(Line(run.out, "problems:"), "problems: 0");
}

TEST_P(LibquicktimeMovies, FramesEqualTheFramesFfmpegDecodes) {
  OVIX_NEED_FFMPEG();
  const LqtMovie& m = GetParam();
  // JPEG samples are written out as they are. Frames of the other codecs are decoded and stored as
  // PNG, which loses nothing, so the comparison stays exact for both.
  ExpectFramesRoundTrip(m_movie, MatrixNames(m.columns, m.rows),
                        std::string(m.codec) == "jpeg" ? ".jpg" : ".png");
}

// No matrix here is square, so rows and columns that changed places would show in the report and
// in the file names. The codecs cover both suffixes: .jpg for the first movie, .png for the other
// two.
INSTANTIATE_TEST_SUITE_P(Codecs, LibquicktimeMovies,
                         ::testing::Values(LqtMovie{"JpegFourByThree", "jpeg", 4, 3, 32, 24, 0, 360,
                                                    90, 90, -90, 0, 5, 60, 40, 1},
                                           LqtMovie{"PngTwoByFive", "png", 2, 5, 24, 16, -45, 45, 0,
                                                    60, -60, 30, 10, 80, 20, 4},
                                           LqtMovie{"RawThreeByTwo", "raw", 3, 2, 16, 8, 0, 180,
                                                    180, 30, -30, -30, 20, 100, 100, 2}));

// --- FFmpeg and QTVR 1.0 ---------------------------------------------------

TEST(FfmpegMovies, PlainMovAndMp4AreQuickTimeWithoutQtvr) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  struct Case {
    const char* file;
    const char* args;
    const char* codec;
  };
  for (const Case& c :
       {Case{"plain.mov", "-c:v mjpeg", "'jpeg'"}, Case{"plain.mp4", "-c:v mpeg4", "'mp4v'"}}) {
    WriteFfmpegMovie(dir / c.file, 3, 32, 24, c.args);
    const RunResult run = Inspect({dir / c.file});
    // The file is readable, but it has no object to describe, which is worth status 1 and not 2.
    EXPECT_EQ(run.status, 1) << c.file << run.out << run.err;
    EXPECT_EQ(Line(run.out, "kind:"), "kind: QuickTime movie without QTVR") << c.file;
    EXPECT_EQ(Line(run.out, "matrix:"), "") << c.file;
    // Only the start of the line is compared; what follows the frame count depends on how FFmpeg
    // wrote the file.
    EXPECT_EQ(
        Line(run.out, "image track:")
            .rfind(std::string("image track: track 1, ") + c.codec + ", 32 x 24, 3 frames, ", 0),
        0u)
        << c.file;
  }
}

// One QTVR 1.0 movie and the whole lines expected for it. The defaults describe an MJPEG movie,
// whose samples are copied out and compared exactly; a case with another codec sets `suffix`, and
// sets `tolerance` only where the decoded colours may differ a little.
struct Qtvr1Case {
  const char* name;
  Navg navg;
  std::string matrix, angles;
  const char* codecArgs = "-c:v mjpeg -q:v 3";
  const char* suffix = ".jpg";
  double tolerance = 0;
};

void PrintTo(const Qtvr1Case& c, std::ostream* os) { *os << c.name; }

class Qtvr1Movies : public ::testing::TestWithParam<Qtvr1Case> {};

TEST_P(Qtvr1Movies, ReadTheirNavgAndTheirFrames) {
  OVIX_NEED_FFMPEG();
  const Qtvr1Case& c = GetParam();
  ScopedTempDir dir;
  WriteQtvr1Movie(c.navg, 32, 24, dir / "old.mov", c.codecArgs);
  const RunResult run = Inspect({dir / "old.mov"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Line(run.out, "kind:"), "kind: QTVR 1.0 object movie");
  EXPECT_EQ(Line(run.out, "matrix:"), c.matrix);
  EXPECT_EQ(Line(run.out, "angles:"), c.angles);
  EXPECT_EQ(Line(run.out, "problems:"), "problems: 0") << run.out;
  // Frames of one view are neighbours in the movie, so loopSize becomes the innermost count of the
  // names.
  ExpectFramesRoundTrip(dir / "old.mov", MatrixNames(c.navg.columns, c.navg.rows, c.navg.loopSize),
                        c.suffix, c.tolerance);
}

// libswscale's vector code writes a few bytes past the last pixel of a row;
// ASan cannot see it (libswscale is not instrumented), valgrind can. Frame
// widths whose rows of RGB end off any alignment, tiny and odd.
TEST(ValgrindRuns, FramesOfOtherCodecsStayInsideTheirBuffers) {
  OVIX_NEED_FFMPEG();
  // MissingTool returns the reason why the tool cannot be used, and nothing when it can.
  if (const std::string why = MissingTool(VALGRIND_PROGRAM, "valgrind"); !why.empty())
    GTEST_SKIP() << why;
  // The rows of RGB take 72, 750 and 1278 bytes, and none of these is a multiple of 16.
  for (const auto& [width, height] :
       {std::pair{24, 16}, std::pair{250, 150}, std::pair{426, 240}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ScopedTempDir dir;
    // H.264 frames have to be decoded and converted from YUV, which is the path through
    // libswscale. JPEG samples would be copied and never reach it.
    WriteQtvr1Movie(Navg{2, 1}, width, height, dir / "movie.mov", "-c:v libx264 -pix_fmt yuv420p");
    // Run is qualified because inside a test body the plain name finds the member function
    // testing::Test::Run first. Exit code 99 is none of the tool's own statuses, so an error found
    // by valgrind cannot pass for a report with problems.
    const RunResult run =
        ovix::test::Run({VALGRIND_PROGRAM, "-q", "--error-exitcode=99", OVIX_INSPECT_BINARY,
                         "--frames", dir / "views", dir / "movie.mov"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Invalid write"), std::string::npos) << run.err;
    EXPECT_EQ(ListDir(dir / "views"),
              (std::vector<std::string>{"row0-column0.png", "row0-column1.png"}));
  }
}

const char* const kThreeByTwo =
    "matrix: 3 columns x 2 rows, 1 view state (default 1, mouse down 1), 1 frame per view, view "
    "duration 1000";
const char* const kDefaultAngles =
    "angles: pan 0 to 360 (default 90), tilt 90 to -90 (default 0), field of view 50 to 50 "
    "(default 50)";

// Two frames a view double the expected view duration from 1000 to 2000, and 2 x 2 views need
// eight frames. The field of view has a fraction, so a reader that took it as a whole number would
// fail.
Navg Animated() {
  Navg n{2, 2};
  n.loopSize = 2;
  n.startHPan = -90;
  n.endHPan = 90;
  n.initialHPan = 0;
  n.fieldOfView = 30.5;
  return n;
}

// Each case with a codec argument has six frames. With -g 3 the key frames are the first and the
// fourth, so a view such as the third can only be right if the frames before it were decoded
// first. Cases that give no tolerance are held to exact equality.
INSTANTIATE_TEST_SUITE_P(
    Navg, Qtvr1Movies,
    ::testing::Values(
        Qtvr1Case{"ThreeByTwo", Navg{3, 2}, kThreeByTwo, kDefaultAngles},
        Qtvr1Case{
            "TwoFramesAView", Animated(),
            "matrix: 2 columns x 2 rows, 1 view state (default 1, mouse down 1), 2 frames per "
            "view, view duration 2000",
            "angles: pan -90 to 90 (default 0), tilt 90 to -90 (default 0), field of view 30.5 "
            "to 30.5 (default 30.5)"},
        // Codecs whose frames build on the ones before: only the key frames
        // (every third here) decode alone, so the views are decoded in order.
        Qtvr1Case{"AnimationCodec", Navg{3, 2}, kThreeByTwo, kDefaultAngles, "-c:v qtrle -g 3",
                  ".png"},
        Qtvr1Case{"Cinepak", Navg{3, 2}, kThreeByTwo, kDefaultAngles, "-c:v cinepak -g 3", ".png"},
        Qtvr1Case{"SorensonVideo", Navg{3, 2}, kThreeByTwo, kDefaultAngles, "-c:v svq1 -g 3",
                  ".png", 3.0},
        // B-frames: the samples are stored in decode order, and view k shows
        // the k-th frame in presentation order. MPEG-4 Part 2 keeps its
        // configuration in 'esds'.
        Qtvr1Case{"H264WithBFrames", Navg{3, 2}, kThreeByTwo, kDefaultAngles,
                  "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", ".png", 3.0},
        Qtvr1Case{"Mpeg4Part2WithBFrames", Navg{3, 2}, kThreeByTwo, kDefaultAngles,
                  "-c:v mpeg4 -bf 2 -g 6 -q:v 3", ".png", 3.0}));

// --- ovix's own movies ---------------------------------------------------------

// The matrices of the movie writer's byte tables: M = 1917 + 4F + 4C is where
// 'mdat' starts.
struct OvixCase {
  const char* name;
  int rows, columns;
  // The range expected in the angles line. With a single row there is nothing to tilt through, so
  // it is "0 to 0"; with more rows it is "180 to -180", whatever their number.
  const char* tilt;
};

void PrintTo(const OvixCase& c, std::ostream* os) { *os << c.name; }

// Writes an ovix movie of `rows` x `columns` drawn 32 x 24 frames into `dir`/images.
std::string WriteOvixMovie(const ScopedTempDir& dir, int rows, int columns) {
  // Takes rows before columns, unlike MatrixNames.
  MakeDirs(dir / "images");
  // Numbering from 100 gives the names equal length, so that sorting them keeps the order in which
  // the frames were drawn. From 0, view10 would sort before view2.
  for (int i = 0; i < rows * columns; ++i)
    WriteFrame(dir / ("images/view" + std::to_string(100 + i) + ".png"), 32, 24, i);
  // Both display variables are emptied so that the run does not depend on a desktop session. The
  // second argument is the number of rows; ovix gets no number of columns and has to work it out
  // from the images.
  const RunResult run = RunOvix({dir / "images", std::to_string(rows)}, dir.path(), "",
                                {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return dir / "images/output.mov";
}

class OvixMovies : public ::testing::TestWithParam<OvixCase> {
 protected:
  // Each test writes a movie of its own, so one test cannot disturb the file of another.
  void SetUp() override { m_movie = WriteOvixMovie(m_dir, GetParam().rows, GetParam().columns); }
  ScopedTempDir m_dir;
  std::string m_movie;
};

TEST_P(OvixMovies, SummaryAgreesWithWhatWasWritten) {
  const OvixCase& c = GetParam();
  const int frames = c.rows * c.columns;
  const RunResult run = Inspect({m_movie});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The report of a movie opens with its path, exactly as it was given.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), m_movie);
  EXPECT_EQ(Line(run.out, "kind:"), "kind: QTVR 2.x object movie");
  EXPECT_EQ(Line(run.out, "matrix:"),
            "matrix: " + Plural(c.columns, "column") + " x " + Plural(c.rows, "row") +
                ", 1 view state (default 1, mouse down 1), 1 frame per view, view duration 1");
  EXPECT_EQ(Line(run.out, "angles:"), std::string("angles: pan 0 to 360 (default 0), tilt ") +
                                          c.tilt +
                                          " (default 0), field of view 10 to 120 (default 120)");
  EXPECT_EQ(Line(run.out, "settings:"),
            "settings: movie type 1 (grabber-scroller); control: wrap pan, reverse horizontal "
            "control, reverse "
            "vertical control; animation: none; view rate 1, frame rate 1, mouse motion scale 270, "
            "view centre 0 0");
  EXPECT_EQ(
      Line(run.out, "image track:")
          .rfind("image track: track 3, 'jpeg', 32 x 24, " + Plural(frames, "frame") + ", ", 0),
      0u)
      << run.out;
  // The time scale equals the number of frames and each frame lasts one tick, so a movie lasts one
  // second whatever its size: 8 frames are 8 ticks at 8 a second.
  EXPECT_NE(Line(run.out, "image track:")
                .find("duration " + std::to_string(frames) + " (time scale " +
                      std::to_string(frames) + ": 1 s)"),
            std::string::npos);
  EXPECT_EQ(Line(run.out, "problems:"), "problems: 0");
  // What ovix writes on purpose and readers take: an imaging parent that
  // announces a child it does not carry, and a media data atom of size 0.
  EXPECT_EQ(Line(run.out, "note: moov/trak[1]"),
            "note: moov/trak[1]/mdia/minf/stbl/stsd/qtvr/sean/imgp at offset 616: announces 1 "
            "child and holds 0");
  // For 2 rows of 4 the offset is 1917 + 32 + 16 = 1965.
  EXPECT_EQ(Line(run.out, "note: mdat")
                .rfind("note: mdat at offset " + std::to_string(1917 + 4 * frames + 4 * c.columns) +
                           ": size 0: the atom runs to the end of the file",
                       0),
            0u)
      << run.out;
}

TEST_P(OvixMovies, AtomListingAndJsonHoldTheFields) {
  const OvixCase& c = GetParam();
  const RunResult atoms = Inspect({"--atoms", m_movie});
  EXPECT_EQ(atoms.status, 0);
  // 'moov' stands at offset 0 and 'mdat' follows it, so its body is M less its own 8-byte header:
  // 1965 - 8 = 1957 for 2 rows of 4. The control value 0x19 has three bits set, for the three
  // controls that the summary names.
  for (const std::string& line :
       {std::string("[moov] size=8+") +
            std::to_string(1917 + 4 * c.rows * c.columns + 4 * c.columns - 8) + " offset=0",
        std::string("[trak] size=8+688 offset=116"), std::string("[obji] size=20+88 "),
        std::string("[imgp] size=20+0 offset=616 id=1 child_count=1"),
        "columns = " + std::to_string(c.columns), "rows = " + std::to_string(c.rows),
        std::string("controlSettings = 0x00000019"), std::string("component_subtype = obje"),
        std::string("controller_type = qtvr")})
    EXPECT_NE(atoms.out.find(line), std::string::npos) << line << "\n" << atoms.out;

  ScopedTempDir dir;
  const RunResult json = Inspect({"--json", "--atoms", m_movie});
  EXPECT_EQ(json.status, 0);
  WriteFile(dir / "movie.json", json.out);
  // jq reads the document and finds the fields in it.
  if (const std::string why = MissingTool(JQ_PROGRAM, "jq"); !why.empty()) GTEST_SKIP() << why;
  // The filter turns the fields into text and joins them into one line, so a single comparison
  // covers them all. A missing field would show as "null" in its place. By this point the listing
  // has been checked, and that part does not need jq.
  const RunResult check = ovix::test::Run(
      {JQ_PROGRAM, "-r",
       "[.kind, .matrix.columns, .matrix.rows, .image_track.frames, .image_track.codec,"
       " (.settings.control | join(\",\")), (.problems | length), .atoms[0].type,"
       " .atoms[0].children[0].fields.time_scale] | map(tostring) | join(\" \")",
       dir / "movie.json"});
  ASSERT_EQ(check.status, 0) << check.err << json.out;
  const int frames = c.rows * c.columns;
  // The number of frames is expected twice: as the length of the image track, and at the end as
  // the time scale in the first child of 'moov'.
  EXPECT_EQ(check.out,
            "QTVR 2.x object movie " + std::to_string(c.columns) + " " + std::to_string(c.rows) +
                " " + std::to_string(frames) +
                " jpeg wrap pan,reverse horizontal control,reverse vertical control 0 moov " +
                std::to_string(frames) + "\n");
}

// One row, one column and both together exercise the singular words in the matrix line, and the
// tilt range of a single row.
INSTANTIATE_TEST_SUITE_P(Matrices, OvixMovies,
                         ::testing::Values(OvixCase{"OneByOne", 1, 1, "0 to 0"},
                                           OvixCase{"OneRowOfSeven", 1, 7, "0 to 0"},
                                           OvixCase{"ThreeRowsOfOne", 3, 1, "180 to -180"},
                                           OvixCase{"TwoRowsOfFour", 2, 4, "180 to -180"}));

TEST(OvixMovie, FramesAreTheMoviesJpegsByteForByte) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  const std::string movie = WriteOvixMovie(dir, 2, 4);
  // This shows that the pixels match; the loop below asks for more, that the bytes of each sample
  // reach its file unchanged.
  ExpectFramesRoundTrip(movie, MatrixNames(4, 2), ".jpg");
  // The files are the samples themselves.
  const std::string bytes = ReadFile(movie);
  const auto reading = ReadMovie(MemorySource(Bytes(bytes.begin(), bytes.end()), movie));
  const RunResult run = Inspect({"--frames", dir / "views", movie});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> names = MatrixNames(4, 2);
  // An ASSERT, because the loop indexes the samples by the position of the name.
  ASSERT_EQ(reading->description.image.samples.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const FrameSample& s = reading->description.image.samples[i];
    // The offset and size that the reader found cut the expected bytes straight out of the movie
    // file.
    EXPECT_TRUE(ReadFile(dir / ("views/" + names[i] + ".jpg")) == bytes.substr(s.offset, s.size))
        << names[i];
  }
}

TEST(OvixMovie, LongTablesAreCutWithACountOfWhatWasLeftOut) {
  ScopedTempDir dir;
  const RunResult run = Inspect({"--atoms", WriteOvixMovie(dir, 3, 4)});
  const std::size_t stsz = run.out.find("sample_count = 12");
  ASSERT_NE(stsz, std::string::npos) << run.out;
  // The search is limited to the text between this sample count and the next [stco], because other
  // tables in the listing have numbered rows too.
  const std::string table = run.out.substr(stsz, run.out.find("[stco]", stsz) - stsz);
  // Rows count from 1 and ten are shown, so of the 12 samples row 10 is present, row 11 is not,
  // and 2 are left.
  EXPECT_NE(table.find("[10] "), std::string::npos) << table;
  EXPECT_EQ(table.find("[11] "), std::string::npos) << table;
  EXPECT_NE(table.find("... 2 more"), std::string::npos) << table;
}

// --- Fields in the listing ------------------------------------------------------

TEST(AtomListing, AnAtomWhoseBodyCannotBeReadSaysWhyOnItsLine) {
  // A movie header of 256 MiB and one byte, more than a reader takes whole,
  // in a sparse file.
  constexpr std::uint64_t kBody = (256u << 20) + 1;
  ScopedTempDir dir;
  const std::string movie = dir / "large.mov";
  // Only the two headers are written. The outer atom adds 16 bytes to the body, for its own header
  // and the inner one, and the inner atom adds 8.
  WriteFile(movie, BigEndian(16 + kBody, 4) + "moov" + BigEndian(8 + kBody, 4) + "mvhd");
  // Growing the file fills the rest with zeros, so both atom sizes agree with the file and the
  // size of the body is the only thing to complain about.
  std::filesystem::resize_file(movie, 16 + kBody);
  const std::string why = "the atom's 268435457 bytes are more than a reader takes whole";

  const RunResult text = Inspect({"--atoms", movie});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(Line(text.out, "[mvhd]"), "[mvhd] size=8+268435457 offset=8 error: " + why) << text.out;
  EXPECT_EQ(Line(text.out, "problem: moov/mvhd"), "problem: moov/mvhd at offset 8: " + why);
  const RunResult json = Inspect({"--json", "--atoms", movie});
  EXPECT_EQ(json.status, 1) << json.err;
  // The error stands in the node of 'mvhd', the only one that has one.
  const std::size_t node = json.out.find("\"type\": \"mvhd\"");
  ASSERT_NE(node, std::string::npos) << json.out;
  const std::size_t error = json.out.find("\"error\": \"" + why + "\"\n", node);
  ASSERT_NE(error, std::string::npos) << json.out;
  // The first "error" in the whole document is the one found after the 'mvhd' node, so no node
  // before it has one.
  EXPECT_EQ(json.out.find("\"error\": "), error) << json.out;
}

TEST(JsonFields, NumbersAreNumbersFlagsAndMatricesAreTextAndWhatIsNotFiniteIsNull) {
  // An 'obji' of zeros but for these fields (offsets after the QT atom header).
  std::string obji(88, '\0');
  // The values are the bits of 32-bit floats where the field is an angle: 0x3FC00000 is 1.5. JSON
  // has no way to write NaN or an infinity, hence the nulls expected below.
  for (const auto& [at, value] : std::vector<std::pair<std::size_t, std::uint32_t>>{
           {16, 4},            // columns
           {28, 0x7FC00000},   // minPan: not a number
           {32, 0xFF800000},   // maxPan: minus infinity
           {36, 0x3FC00000},   // defaultPan: 1.5
           {40, 0xFFC00000},   // minTilt: not a number, with the sign bit
           {84, 0x00000019}})  // controlSettings
    obji.replace(at, 4, BigEndian(value, 4));
  // A version 0 'mvhd': times, time scale 600, duration, rate 1, volume 1,
  // reserved, the identity matrix, then seven 32-bit fields.
  std::string mvhd = BigEndian(0, 4) + BigEndian(0, 8) + BigEndian(600, 4) + BigEndian(0, 4) +
                     BigEndian(0x10000, 4) + BigEndian(0x100, 2) + std::string(10, '\0');
  // The matrix mixes two fixed-point formats. The first two columns have 16 fraction bits, so 1 is
  // 0x10000, and the last has 30, so 1 is 0x40000000. Both must come out as 1 in the text.
  for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
    mvhd += BigEndian(v, 4);
  mvhd += std::string(28, '\0');

  std::vector<ListingNode> nodes(2);
  const Bytes objiData(obji.begin(), obji.end()), mvhdBody(mvhd.begin(), mvhd.end());
  nodes[0].fields = DecodeQtAtom("obji", ByteReader(objiData));
  nodes[1].fields = DecodeFileAtom("mvhd", "moov", mvhdBody, kListedTableRows);
  // The body adds up to the 100 bytes of a version 0 header. If one of its parts were left out,
  // the decoder would run short, and this stops the test before the fields are compared.
  ASSERT_FALSE(nodes[1].fields.truncated);
  // The description is empty because only the two listing nodes matter here.
  const std::string json = FormatJson("movie", ObjectDescription{}, &nodes);
  for (const char* field :
       {"\"columns\": 4,", "\"minPan\": null,", "\"maxPan\": null,", "\"defaultPan\": 1.5,",
        "\"minTilt\": null,", "\"controlSettings\": \"0x00000019\"", "\"time_scale\": 600,",
        "\"preferred_rate\": 1,", "\"flags\": \"0x000000\",",
        "\"matrix\": \"[1 0 0 0 1 0 0 0 1]\","})
    EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;
}

// --- Names and strings from the file -------------------------------------------

// A file that is only an atom tree moov/trak/mdia/hdlr, whose handler has
// `name` as its counted name.
std::string HandlerNamed(const std::string& name) {
  // The length of the name is a single byte, so `name` may hold at most 255 bytes.
  const std::string hdlr = BigEndian(0, 4) + "mhlrvideappl" + BigEndian(0, 4) + BigEndian(0, 4) +
                           BigEndian(name.size(), 1) + name;
  std::string atom = BigEndian(8 + hdlr.size(), 4) + "hdlr" + hdlr;
  // Wraps from the inside out, and each size includes its own 8-byte header. A name of 3 bytes
  // makes 'hdlr' 36 bytes, 'mdia' 44, 'trak' 52 and 'moov' 60.
  for (const char* parent : {"mdia", "trak", "moov"})
    atom = BigEndian(8 + atom.size(), 4) + parent + atom;
  return atom;
}

TEST(Text, ControlCharactersAreWrittenOutAndJsonHoldsOnlyUtf8) {
  ScopedTempDir dir;
  // Kept instead of skipping at once, so that the checks which need no Python still run for every
  // case.
  const std::string noPython = MissingTool(PYTHON3_PROGRAM, "python3");
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.label);
    // The same bytes in the movie's file name and in its handler's name.
    const std::string movie = "m" + c.bytes + ".mov";
    WriteFile(dir / movie, HandlerNamed(c.bytes));
    // The tool runs inside the directory and gets a bare file name. The report then begins with
    // that name, and no temporary path has to be matched.
    const RunResult text = test::Run({OVIX_INSPECT_BINARY, "--atoms", movie}, dir.path());
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_EQ(text.out.rfind("m" + c.printed + ".mov\n", 0), 0u) << text.out;
    EXPECT_EQ(Line(text.out, "component_name = "), "component_name = " + c.printed) << text.out;

    const RunResult json = test::Run({OVIX_INSPECT_BINARY, "--json", "--atoms", movie}, dir.path());
    EXPECT_EQ(json.status, 1) << json.err;
    EXPECT_NE(json.out.find("\"file\": \"m" + c.json + ".mov\",\n"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"component_name\": \"" + c.json + "\""), std::string::npos)
        << json.out;
    // The exact bytes beside a name that is not UTF-8, and only there.
    if (c.hex.empty()) {
      // A case without hex is valid UTF-8, and then no "_hex" key may appear anywhere in the
      // document.
      EXPECT_EQ(json.out.find("_hex\""), std::string::npos) << json.out;
    } else {
      // The hex covers the whole file name: 6d is its leading "m" and 2e6d6f76 its ".mov".
      EXPECT_NE(json.out.find("\"file_hex\": \"6d" + c.hex + "2e6d6f76\""), std::string::npos)
          << json.out;
      EXPECT_NE(json.out.find("\"component_name_hex\": \"" + c.hex + "\""), std::string::npos)
          << json.out;
    }
    // Python's JSON reader takes only UTF-8.
    if (!noPython.empty()) continue;
    WriteFile(dir / "document.json", json.out);
    const RunResult parsed = test::Run({PYTHON3_PROGRAM, "-m", "json.tool", dir / "document.json"});
    EXPECT_EQ(parsed.status, 0) << parsed.err << json.out;
  }
  // The skip comes after the loop, so it reports only that the JSON was not read back.
  if (!noPython.empty()) GTEST_SKIP() << "JSON not read back: " << noPython;
}

// --- Damaged copies --------------------------------------------------------------

struct Damage {
  std::string name;
  std::string bytes;
  std::string words;  // in a problem line
};

// Damaged copies of `bytes`: cut short at two places, and bytes flipped
// where the reader must notice: the movie atom's size, a sample count, a chunk
// offset, the matrix and the first JPEG frame's start.
std::vector<Damage> Damages(const std::string& bytes) {
  // The intact movie is read once to find where its atoms lie, so the same damage can be done to
  // files with different layouts.
  const auto movie = ReadMovie(MemorySource(Bytes(bytes.begin(), bytes.end()), "intact"));
  const ObjectDescription& d = movie->description;
  // An intact movie has to be free of problems, or a problem reported for a copy could not be put
  // down to the damage.
  EXPECT_EQ(d.problems.size(), 0u);
  const FileAtom* moov = movie->atoms.Find("moov");
  const TrackReading* image = movie->Track(d.image.trackId);
  EXPECT_TRUE(moov && image && image->stbl);
  // ASSERT cannot be used in a function that returns a value, so a failed check above is followed
  // by a plain return, which keeps the pointers below from being used while null.
  if (!moov || !image || !image->stbl) return {};
  const FileAtom* stsz = image->stbl->Child("stsz");
  const FileAtom* stco = image->stbl->Child("stco");
  // The offsets count from the start of the atom. Byte 0 is the top of its size, so 0x40 there
  // adds 1 GiB. In 'stsz' byte 19 is the low end of the sample count, and flipping its last bit
  // makes 8 into 9, one more than the table holds. In 'stco' byte 16 is the top of the first chunk
  // offset.
  std::vector<Damage> damages = {
      {"cut in the movie atom", Truncated(bytes, moov->offset + moov->size / 2), "cut short"},
      {"cut to half", Truncated(bytes, bytes.size() / 2), ""},
      {"movie atom size", Flipped(bytes, moov->offset, 0x40), "runs past the end of the file"},
      {"sample count", Flipped(bytes, stsz->offset + 19, 0x01),
       "sample sizes, but its table holds"},
      // "1 sample lies" or "N samples lie past the end of the file (SIZE bytes)".
      {"chunk offset", Flipped(bytes, stco->offset + 16, 0x40), "past the end of the file ("},
  };
  if (d.kind == MovieKind::Qtvr2Object || d.kind == MovieKind::Qtvr1Object) {
    // The matrix: columns in 'obji' (after the 20-byte header: 12 bytes of
    // versions and view states, 4 of viewDuration), numberOfColumns in 'NAVG'.
    const std::uint64_t columns = d.kind == MovieKind::Qtvr2Object
                                      ? d.objectInfoOffset + 20 + 16 + 3
                                      : d.objectInfoOffset + 8 + 2 + 1;
    // Flipping 0x02 in the lowest byte makes 4 columns into 6 and 3 into 1. Either way columns
    // times rows no longer equals the number of frames.
    damages.push_back({"columns", Flipped(bytes, columns, 0x02), "frames, but"});
    // The second byte of the frame turns from 0xD8 into 0x58, so the first sample of an object
    // movie passed in here has to be a JPEG.
    damages.push_back({"first frame's start", Flipped(bytes, d.image.samples[0].offset + 1, 0x80),
                       "frame 1 (" + std::to_string(d.image.samples[0].size) +
                           " bytes) does not start with a JPEG start-of-image marker"});
  }
  return damages;
}

void ExpectDamageNamed(const std::string& intact) {
  const std::string bytes = ReadFile(intact);
  ScopedTempDir dir;
  for (const Damage& damage : Damages(bytes)) {
    WriteFile(dir / "damaged.mov", damage.bytes);
    const RunResult run = Inspect({dir / "damaged.mov"});
    // Both statuses are accepted because the damage decides whether the movie can still be read. A
    // crash or any other exit code fails.
    EXPECT_TRUE(run.status == 1 || run.status == 2) << damage.name << ": exit " << run.status;
    // The first problem line has to name a place. The expected words may stand in any line, since
    // one damaged field can lead to several problems.
    const std::string problem = Line(run.out, "problem: ");
    EXPECT_NE(problem.find(" at offset "), std::string::npos) << damage.name << "\n" << run.out;
    EXPECT_NE(run.out.find(damage.words), std::string::npos) << damage.name << "\n" << run.out;
    // Problems belong to the report on standard output, even when the status is 2.
    EXPECT_EQ(run.err, "") << damage.name;
  }
}

TEST(DamagedCopies, OfEveryKindOfMovieNameThePlace) {
  OVIX_NEED_LIBQUICKTIME();
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  // The movies have 8, 6, 4 and 6 samples. An even count matters for the flipped sample count,
  // which goes up by one only when its last bit was clear; an odd count would go down.
  ExpectDamageNamed(WriteOvixMovie(dir, 2, 4));
  WriteLqtMovie(LqtMovie{"lqt", "jpeg", 3, 2, 32, 24, 0, 360, 0, 90, -90, 0, 5, 60, 40, 1},
                dir / "lqt.mov");
  ExpectDamageNamed(dir / "lqt.mov");
  WriteFfmpegMovie(dir / "plain.mov", 4, 32, 24, "-c:v mjpeg");
  ExpectDamageNamed(dir / "plain.mov");
  WriteQtvr1Movie(Navg{3, 2}, 32, 24, dir / "old.mov");
  ExpectDamageNamed(dir / "old.mov");
}

// --- The command line ---------------------------------------------------------------

TEST(CommandLine, HelpVersionAndUsageErrors) {
  const RunResult help = Inspect({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the start is compared, so the option list can grow without touching this test.
  EXPECT_EQ(help.out.rfind("Usage: ovix-inspect [OPTION]... MOVIE...\n", 0), 0u);
  const RunResult version = Inspect({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ovix-inspect 1.0\nCopyright (C) ", 0), 0u) << version.out;
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  for (const Case& c :
       {Case{{}, "ovix-inspect: no movie given\n"},
        Case{{"--bogus", "a.mov"}, "ovix-inspect: unknown option --bogus\n"},
        Case{{"a.mov", "--frames"}, "ovix-inspect: --frames needs a directory\n"},
        Case{{"--frames", "d", "a.mov", "b.mov"}, "ovix-inspect: --frames takes one movie\n"}}) {
    // The named files are not created here, and the message is still about the arguments, so these
    // are checked before any movie is opened. Standard output stays empty for a caller that pipes
    // the report.
    const RunResult run = Inspect(c.args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLine, EveryFileIsReportedAndTheWorstStatusWins) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  const std::string movie = WriteOvixMovie(dir, 1, 2);
  WriteFile(dir / "notes.txt", "Hello, this is not a movie.\n");
  WriteFfmpegMovie(dir / "plain.mov", 2, 16, 16, "-c:v mjpeg");
  struct Case {
    std::vector<std::string> files;
    int status;
  };
  // The third case has its worst file in the middle, so a status taken from the last file, or one
  // that stops at the first failure without reporting the rest, would show.
  for (const Case& c : {Case{{movie}, 0}, Case{{movie, dir / "plain.mov"}, 1},
                        Case{{movie, dir / "notes.txt", dir / "plain.mov"}, 2},
                        Case{{dir / "missing.mov"}, 2}, Case{{dir.path()}, 2}}) {
    const RunResult run = Inspect(c.files);
    EXPECT_EQ(run.status, c.status) << c.files.back();
    for (const std::string& f : c.files) {
      // A path that cannot be read as a file is named on standard error. The text file can be
      // read, so it gets a report on standard output although its status is 2 as well.
      const bool unreadable = f == dir / "missing.mov" || f == dir.path();
      EXPECT_NE((unreadable ? run.err : run.out).find(f), std::string::npos) << f;
    }
  }
  EXPECT_NE(Inspect({dir / "notes.txt"}).out.find("kind: not a QuickTime file"), std::string::npos);
  EXPECT_NE(Inspect({dir / "missing.mov"}).err.find("No such file or directory"),
            std::string::npos);
}

TEST(CommandLine, AFifoIsRefusedWithoutWaitingForAWriter) {
  ScopedTempDir dir;
  // Opening a FIFO for reading normally blocks until something opens it for writing, so the tool
  // has to see what kind of file it is without waiting.
  ASSERT_EQ(mkfifo((dir / "fifo.mov").c_str(), 0600), 0);  // nothing ever writes it
  for (const std::vector<std::string>& args : {std::vector<std::string>{dir / "fifo.mov"},
                                               {"--frames", dir / "views", dir / "fifo.mov"}}) {
    // Both ways in are tried, since the plain report and --frames must each refuse the FIFO.
    const RunResult run = Inspect(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "ovix-inspect: " + dir / "fifo.mov" + ": not a regular file\n");
    EXPECT_EQ(run.out, "");
  }
  // Exporting stops before the output directory is made.
  EXPECT_FALSE(Exists(dir / "views"));
}

TEST(CommandLine, AReportThatCannotBeWrittenIsAFailure) {
  ScopedTempDir dir;
  // Inspect captures the output, so this test sets up the launch itself in order to send standard
  // output elsewhere.
  ProcessLaunch launch;
  launch.program = OVIX_INSPECT_BINARY;
  launch.args = {WriteOvixMovie(dir, 1, 2)};
  // On Linux each write to this device fails as if the disk were full. Output may sit in a buffer
  // until the end, so the tool has to check that the final flush worked as well, or it would exit
  // as if the report had been delivered.
  launch.stdoutPath = "/dev/full";
  const ProcessResult run = RunOvixProcess(launch);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ovix-inspect: cannot write the report: No space left on device\n");
}

}  // namespace
}  // namespace ovix::test
