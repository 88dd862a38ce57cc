// The console program as a user runs it: real runs of the built executable,
// with exact standard output and exit status, standard input at its end, and
// no display. After every run, success or failure, nothing is left behind:
// nothing in TMPDIR (a directory of the test's own), nothing new in the
// working directory, and output.mov either complete or as it was.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "support/jpeg_fixtures.h"
#include "support/written_movie.h"

namespace ovix::test {
namespace {

const std::string kCompleted = "\nOperation Completed\nPress Enter to exit";
const std::string kNoImages =
    "No supported images found in the given directory (png|bmp|jpg|gif|tif|tga|xpm)\n"
    "Press Enter to exit";
const std::string kNotDivisor =
    "Number of rows is not a valid divisor for the number of images in the given directory\n"
    "Press Enter to exit";
const std::string kNoDisplay =
    "ovix: the dialog needs a display, and none could be opened.\n"
    "To convert without one, run: ovix DIR ROWS\n";

std::string Scanning(const std::string& directory) {
  return "Scanning Directory:\n" + directory + "\n\n";
}

std::string Loading(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "Loading: " + name + "\n";
  return text;
}

// v1.png .. vN.png: names whose natural order differs from their byte order.
std::vector<std::string> ViewNames(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("v" + std::to_string(i) + ".png");
  return names;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(m_work);
    MakeDirs(m_tmp);
    MakeDirs(m_images);
  }

  // Every run: no display, TMPDIR at m_tmp, working directory m_work; `env`
  // adds variables, or sets one of those to another value.
  RunResult Ovix(const std::vector<std::string>& args, const std::string& workDir = "",
                 const std::string& input = "",
                 const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all = {
        {"TMPDIR", m_tmp}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    for (const auto& [name, value] : env) all[name] = value;
    return RunOvix(args, workDir.empty() ? m_work : workDir, input, all);
  }

  void AddViews(const std::vector<std::string>& names, int width = 32, int height = 24) {
    int seed = 0;
    for (const std::string& name : names) WriteFrame(m_images + "/" + name, width, height, seed++);
  }

  // What every run must leave: an unused TMPDIR, an untouched working
  // directory, nothing but the images (and output.mov) in the image directory.
  void ExpectNothingLeftBehind(const std::vector<std::string>& imageDirectory) {
    EXPECT_EQ(ListDir(m_tmp), std::vector<std::string>{}) << "TMPDIR was used";
    EXPECT_EQ(ListDir(m_work), std::vector<std::string>{}) << "files left in the working directory";
    EXPECT_EQ(ListDir(m_images), imageDirectory) << "the image directory changed";
  }

  // Reads output.mov and checks it is a complete movie of columns x rows.
  void ExpectMovie(std::uint32_t columns, std::uint32_t rows) {
    const WrittenMovie movie(ReadFile(m_images + "/output.mov"));
    EXPECT_EQ(movie.CheckInvariants(), std::vector<std::string>{});
    const std::vector<FrameSample> object = movie.Samples(2);
    ASSERT_EQ(object.size(), 1u);
    EXPECT_EQ(movie.U32(object[0].offset + 68), columns);
    EXPECT_EQ(movie.U32(object[0].offset + 72), rows);
    EXPECT_EQ(movie.Samples(3).size(), columns * rows);
  }

  std::vector<std::string> WithOutput(std::vector<std::string> names) {
    names.push_back("output.mov");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir m_root;
  const std::string m_work = m_root / "work";
  const std::string m_tmp = m_root / "tmp";
  const std::string m_images = m_root / "images";
};

// Starts that fall back to the dialog, which needs a display: the message,
// then the line on standard error, then status 2.
TEST_F(Console, ArgumentsThatFallBackToTheDialog) {
  AddViews(ViewNames(4));
  WriteFile(m_root / "plain-file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string invalidCount = "Invalid amount of parameters.\nStarting GUI...\n\n";
  const std::string notDirectory = "Given path is not a valid directory.\nStarting GUI...\n\n";
  const std::string notNumber = "Number of rows is not a valid number.\nStarting GUI...\n\n";
  const std::vector<Case> cases = {
      {{}, "Starting GUI...\n\n"},
      {{m_images}, invalidCount},
      {{m_images, "2", "extra"}, invalidCount},
      {{"", ""}, notDirectory},
      {{m_root / "missing", "abc"}, notDirectory},  // only the directory is reported
      {{m_root / "plain-file", "2"}, notDirectory},
      {{m_images, "0"}, notNumber},
      {{m_images, "abc"}, notNumber},
      {{m_images, ""}, notNumber},
      {{m_images, "-0"}, notNumber},
      {{m_images, "x3"}, notNumber},
  };
  for (const Case& c : cases) {
    std::string label = "args:";
    for (const std::string& a : c.args) label += " [" + a + "]";
    const RunResult run = Ovix(c.args);
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err, kNoDisplay) << label;
    EXPECT_EQ(run.status, 2) << label;
  }
  ExpectNothingLeftBehind(Sorted(ViewNames(4)));
}

TEST_F(Console, ADisplayThatCannotBeOpenedEndsWithStatusTwo) {
  const RunResult run = Ovix({}, "", "", {{"DISPLAY", ":64999"}});
  EXPECT_EQ(run.out, "Starting GUI...\n\n");
  EXPECT_EQ(run.err, kNoDisplay);
  EXPECT_EQ(run.status, 2);
  ExpectNothingLeftBehind({});
}

struct RowsCase {
  const char* name;
  int images;
  std::string rows;
  int status;
  std::uint32_t columns, rowCount;  // of the movie, when one is written
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class ConsoleRows : public Console, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(ConsoleRows, ConvertsOrRefusesWithTheExactMessages) {
  const RowsCase& c = GetParam();
  const std::vector<std::string> names = ViewNames(c.images);
  AddViews(names);
  const RunResult run = Ovix({m_images, c.rows});
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.out, Scanning(m_images) + Loading(names) + kCompleted);
    EXPECT_EQ(run.err, "");
    ExpectMovie(c.columns, c.rowCount);
    ExpectNothingLeftBehind(WithOutput(names));
  } else {
    EXPECT_EQ(run.out, Scanning(m_images) + kNotDivisor);
    ExpectNothingLeftBehind(Sorted(names));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleRows,
                         ::testing::Values(RowsCase{"TwelveByFour", 12, "4", 0, 3, 4},
                                           RowsCase{"TwelveByFive", 12, "5", 1, 0, 0},
                                           RowsCase{"FourByFive", 4, "5", 1, 0, 0},
                                           RowsCase{"MinusTwo", 12, "-2", 1, 0, 0},
                                           RowsCase{"Saturated", 12, "99999999999", 1, 0, 0},
                                           RowsCase{"TrailingLetter", 12, "3x", 0, 4, 3},
                                           RowsCase{"LeadingBlanks", 12, " 3", 0, 4, 3},
                                           RowsCase{"Plus", 12, "+6", 0, 2, 6},
                                           RowsCase{"OneRowOfSeven", 7, "1", 0, 7, 1},
                                           RowsCase{"SevenRowsOfOne", 7, "7", 0, 1, 7}),
                         [](const ::testing::TestParamInfo<RowsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Console, UpperCaseSuffixesAreNotImages) {
  const std::vector<std::string> names = {"a.JPG", "b.PNG", "c.Png"};
  AddViews({"a.png", "b.png", "c.png"});
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(
        rename((m_images + "/" + "abc"[i] + ".png").c_str(), (m_images + "/" + names[i]).c_str()),
        0);
  const RunResult run = Ovix({m_images, "1"});
  EXPECT_EQ(run.out, Scanning(m_images) + kNoImages);
  EXPECT_EQ(run.status, 1);
  ExpectNothingLeftBehind(Sorted(names));
}

// What the suffix filter passes over is said on standard error, after the
// walk; standard output and the status are those of a run without the line.
// With --any-case those photos are read, in walk order.
TEST_F(Console, PhotosThatTheFilterPassesOverAreNamed) {
  const std::vector<std::string> camera = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                                           "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG"};
  AddViews(camera);
  const RunResult skipped = Ovix({m_images, "2"});
  EXPECT_EQ(skipped.out, Scanning(m_images) + kNoImages);
  EXPECT_EQ(skipped.status, 1);
  EXPECT_EQ(skipped.err,
            "ovix: 6 files were not read, only lower-case .png .bmp .jpg .gif .tif .tga .xpm are: "
            "'IMG_0001.JPG', 'IMG_0002.JPG', 'IMG_0003.JPG', ...; --any-case reads them\n");
  ExpectNothingLeftBehind(Sorted(camera));

  const RunResult read = Ovix({"--any-case", m_images, "2"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.out, Scanning(m_images) + Loading(camera) + kCompleted);
  ExpectMovie(3, 2);
}

TEST_F(Console, AMixedFolderSaysWhatItLeftOut) {
  AddViews({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "b.JPG", "c.jpeg"});
  const RunResult run = Ovix({m_images, "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            Scanning(m_images) + Loading({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg"}) + kCompleted);
  EXPECT_EQ(run.err,
            "ovix: 2 files were not read, only lower-case .png .bmp .jpg .gif .tif .tga .xpm are: "
            "'b.JPG', 'c.jpeg'; --any-case reads them\n");
  ExpectMovie(2, 2);
  const RunResult all = Ovix({m_images, "2", "--any-case"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, Scanning(m_images) +
                         Loading({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "b.JPG", "c.jpeg"}) +
                         kCompleted);
  ExpectMovie(3, 2);
}

// A photo's orientation tag and its transparency are told on standard error,
// each in one line: the first before the frames, the second after them.
// Standard output is as without them; the options that act on them end the
// notes.
TEST_F(Console, OrientationAndTransparencyAreToldAndTheirOptionsApplyThem) {
  RgbImage cutOut = DrawFrame(32, 32, 0);
  cutOut.alpha.assign(32 * 32, 255);
  cutOut.alpha[4 * 32 + 3] = 0;
  WriteFile(m_images + "/v1.png", EncodePhoto(cutOut, PhotoFormat::kPng));
  WriteFile(m_images + "/v2.jpg", WithExif(EncodePhoto(DrawFrame(32, 32, 1), PhotoFormat::kJpeg),
                                           ExifOrientationBlock(6)));
  AddViews({"v3.png", "v4.png"}, 32, 32);
  const std::string loaded =
      Scanning(m_images) + Loading({"v1.png", "v2.jpg", "v3.png", "v4.png"}) + kCompleted;
  const RunResult plain = Ovix({m_images, "2"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, loaded);
  EXPECT_EQ(plain.err,
            "ovix: 1 photo carries an EXIF orientation that the frames do not follow: 'v2.jpg' "
            "says: rotate 90° clockwise; --auto-orient applies it\n"
            "ovix: 1 image has transparent pixels, 'v1.png', which keep the colour stored under "
            "them; --background COLOR lays them on a colour\n");
  const RunResult applied = Ovix({m_images, "2", "--auto-orient", "--background", "#fff"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, loaded);
  EXPECT_EQ(applied.err, "");
  ExpectMovie(2, 2);
}

// A size that differs is told as the photo has it, then as the frame would.
TEST_F(Console, AnotherSizeAtAWidthNamesThePhotosOwnSizeFirst) {
  WriteFrame(m_images + "/v1.png", 40, 30, 1);
  WriteFrame(m_images + "/v2.png", 30, 40, 2);
  const RunResult run = Ovix({"--width", "20", m_images, "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: image '" + m_images +
                         "/v2.png' is 30 x 40 pixels (20 x 26 at --width 20)"
                         ", but the first frame '" +
                         m_images +
                         "/v1.png' is 40 x 30 (20 x 16 at "
                         "--width 20); all frames must have the same size\n");
}

TEST_F(Console, ImagesInSubdirectoriesComeFirstAndByNameOnly) {
  MakeDirs(m_images + "/sub/deeper");
  WriteFrame(m_images + "/sub/deeper/d.jpg", 32, 24, 1, PhotoFormat::kJpeg);
  WriteFrame(m_images + "/sub/c.bmp", 32, 24, 2, PhotoFormat::kBmp);
  WriteFrame(m_images + "/a.png", 32, 24, 3);
  WriteFrame(m_images + "/b.tga", 32, 24, 4, PhotoFormat::kTga);
  const RunResult run = Ovix({m_images, "2"});
  EXPECT_EQ(run.out,
            Scanning(m_images) + Loading({"d.jpg", "c.bmp", "a.png", "b.tga"}) + kCompleted);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectMovie(2, 2);
  ExpectNothingLeftBehind({"a.png", "b.tga", "output.mov", "sub"});
}

TEST_F(Console, ARelativeDirectoryWithATrailingSlash) {
  const std::vector<std::string> names = ViewNames(2);
  AddViews(names);
  // Run from the directory that holds the images, which then gains only output.mov.
  const RunResult run = Ovix({"images/", "1"}, m_root.path());
  EXPECT_EQ(run.out, Scanning("images/") + Loading(names) + kCompleted);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectMovie(2, 1);
  EXPECT_EQ(ListDir(m_root.path()), (std::vector<std::string>{"images", "tmp", "work"}));
  ExpectNothingLeftBehind(WithOutput(names));
}

TEST_F(Console, TheWorkingDirectoryItself) {
  const std::vector<std::string> names = ViewNames(3);
  AddViews(names);
  const RunResult run = Ovix({".", "3"}, m_images);
  EXPECT_EQ(run.out, Scanning(".") + Loading(names) + kCompleted);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectMovie(1, 3);
  ExpectNothingLeftBehind(WithOutput(names));
}

TEST_F(Console, ASecondRunDoesNotTakeTheMovieAsAnImage) {
  const std::vector<std::string> names = ViewNames(4);
  AddViews(names);
  const RunResult first = Ovix({m_images, "2"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string movie = ReadFile(m_images + "/output.mov");
  const RunResult second = Ovix({m_images, "2"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, Scanning(m_images) + Loading(names) + kCompleted);
  ExpectMovie(2, 2);
  // The same movie again; only the clock may have moved on.
  EXPECT_EQ(WithoutTimes(ReadFile(m_images + "/output.mov")), WithoutTimes(movie));
  ExpectNothingLeftBehind(WithOutput(names));
}

// Every JPEG the toolkit's own decoder reads converts: other colour spaces,
// progressive and arithmetic coding, stray bytes between markers.
TEST_F(Console, JpegsOfEveryCodingConvert) {
  std::vector<std::string> names;
  int seed = 0;
  for (const JpegFlavour flavour : kJpegFlavours) {
    names.push_back(std::string("v") + std::to_string(seed + 1) + "-" + FlavourName(flavour) +
                    ".jpg");
    WriteFile(m_images + "/" + names.back(), JpegFixture(DrawFrame(48, 32, seed++), flavour));
  }
  const RunResult run = Ovix({m_images, "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Scanning(m_images) + Loading(names) + kCompleted);
  ExpectMovie(static_cast<std::uint32_t>(names.size() / 2), 2);
}

// The JPEG library reads these variables when it is driven through its
// TurboJPEG interface; the movie must not change with them.
TEST_F(Console, TheJpegLibrarysVariablesChangeNoByte) {
  AddViews(ViewNames(4), 64, 48);
  const RunResult plain = Ovix({m_images, "2"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string movie = WithoutTimes(ReadFile(m_images + "/output.mov"));
  const RunResult withVariables = Ovix(
      {m_images, "2"}, "", "",
      {{"TJ_ARITHMETIC", "1"}, {"TJ_OPTIMIZE", "1"}, {"TJ_PROGRESSIVE", "1"}, {"TJ_RESTART", "1"}});
  ASSERT_EQ(withVariables.status, 0) << withVariables.err;
  EXPECT_TRUE(WithoutTimes(ReadFile(m_images + "/output.mov")) == movie);
}

TEST_F(Console, NamesArePrintedAsTextNeverAsFormats) {
  const std::string drawn = m_root / "drawn";
  MakeDirs(drawn);
  WriteFrame(drawn + "/%s%d%n.png", 16, 16, 1);
  WriteFrame(drawn + "/with space %%.png", 16, 16, 2);
  WriteFrame(drawn + "/latin.png", 16, 16, 3);
  // Renamed to bytes that are not UTF-8, the directory too.
  ASSERT_EQ(rename((drawn + "/latin.png").c_str(), (drawn + "/\xFF\xFE.png").c_str()), 0);
  const std::string directory = m_root / "100% %s %n \xE9 dir";
  ASSERT_EQ(rename(drawn.c_str(), directory.c_str()), 0);
  const RunResult run = Ovix({directory, "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Natural order: '%' (25) before 'w' (77) before FF; the bytes that are not
  // UTF-8 print as \xHH each.
  EXPECT_EQ(run.out, Scanning(m_root / "100% %s %n \\xe9 dir") +
                         Loading({"%s%d%n.png", "with space %%.png", "\\xff\\xfe.png"}) +
                         kCompleted);
  EXPECT_TRUE(Exists(directory + "/output.mov"));
  ExpectNothingLeftBehind({});
}

TEST_F(Console, EnterEndsTheWaitWhenInputIsGiven) {
  AddViews(ViewNames(1));
  const RunResult run = Ovix({m_images, "1"}, "", "\nnot read by anyone\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Scanning(m_images) + Loading({"v1.png"}) + kCompleted);
}

// Failures: a message on standard error naming the file and the reason, then
// "Press Enter to exit", status 1, and an existing output.mov as it was.
struct FailureCase {
  const char* name;
  void (*arrange)(const std::string& images);
  std::vector<std::string> loaded;  // the "Loading: " lines, all before the failure
  std::vector<std::string> errWords;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConsoleFailures : public Console, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConsoleFailures, ReportTheFileAndKeepTheOldMovie) {
  const FailureCase& c = GetParam();
  c.arrange(m_images);
  const std::vector<std::string> before = ListDir(m_images);
  const bool hadMovie = Exists(m_images + "/output.mov");
  const std::string oldMovie = hadMovie ? ReadFile(m_images + "/output.mov") : "";

  const RunResult run = Ovix({m_images, "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Scanning(m_images) + Loading(c.loaded) + "Press Enter to exit");
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than the one error line: " << run.err;
  for (const std::string& word : c.errWords)
    EXPECT_NE(run.err.find(word), std::string::npos) << "'" << word << "' not in: " << run.err;
  if (hadMovie) {
    EXPECT_EQ(ReadFile(m_images + "/output.mov"), oldMovie) << "output.mov changed";
  }
  ExpectNothingLeftBehind(before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ConsoleFailures,
    ::testing::Values(
        FailureCase{"Undecodable",
                    [](const std::string& d) {
                      for (int i = 1; i <= 3; ++i)
                        WriteFrame(d + "/v" + std::to_string(i) + ".png", 32, 24, i);
                      WriteFile(d + "/v4.png", "this is not a picture");
                      WriteFile(d + "/output.mov", "the movie of an earlier run");
                    },
                    {"v1.png", "v2.png", "v3.png", "v4.png"},
                    {"/v4.png'"}},
        // The lines stop at the file at fault, however many frames follow
        // and whichever worker got to them first.
        FailureCase{"UndecodableBeforeManyGoodOnes",
                    [](const std::string& d) {
                      for (int i = 1; i <= 12; ++i)
                        WriteFrame(d + "/v" + std::to_string(i) + ".png", 32, 24, i);
                      WriteFile(d + "/v2.png", "this is not a picture");
                    },
                    {"v1.png", "v2.png"},
                    {"/v2.png'"}},
        FailureCase{"OtherSizeBeforeManyGoodOnes",
                    [](const std::string& d) {
                      for (int i = 1; i <= 12; ++i)
                        WriteFrame(d + "/v" + std::to_string(i) + ".png", 32, 24, i);
                      WriteFrame(d + "/v3.png", 24, 32, 3);
                      WriteFile(d + "/output.mov", "the movie of an earlier run");
                    },
                    {"v1.png", "v2.png", "v3.png"},
                    {"/v3.png'", "24 x 32"}},
        // Copied from a Mac, each photo has a companion of the same name.
        FailureCase{
            "MacintoshCompanionFile",
            [](const std::string& d) {
              WriteFrame(d + "/view0.png", 32, 24, 1);
              WriteFile(d + "/._view0.png",
                        std::string("\0\x05\x16\x07\0\x02\0\0", 8) + "Mac OS X        ");
            },
            {"._view0.png"},
            {"/._view0.png'", "(a Macintosh resource file; such '._' files can be deleted)\n"}},
        FailureCase{"DamagedJpeg",
                    [](const std::string& d) {
                      WriteFrame(d + "/v1.jpg", 32, 24, 1, PhotoFormat::kJpeg);
                      WriteFile(d + "/v2.jpg", ReadFile(d + "/v1.jpg").substr(0, 20));
                    },
                    {"v1.jpg", "v2.jpg"},
                    {"/v2.jpg'"}},
        FailureCase{"OtherSize",
                    [](const std::string& d) {
                      WriteFrame(d + "/v1.png", 32, 24, 1);
                      WriteFrame(d + "/v2.png", 32, 24, 2);
                      WriteFrame(d + "/v3.png", 24, 32, 3);
                      WriteFile(d + "/output.mov", "the movie of an earlier run");
                    },
                    {"v1.png", "v2.png", "v3.png"},
                    {"/v3.png'", "24 x 32", "32 x 24", "/v1.png'"}},
        FailureCase{"WiderThanSixteenBits",
                    [](const std::string& d) { WriteFrame(d + "/v1.png", 65536, 2, 1); },
                    {"v1.png"},
                    {"/v1.png'", "65536 x 2", "65535"}},
        FailureCase{"WiderThanJpegAllows",
                    [](const std::string& d) { WriteFrame(d + "/v1.png", 65501, 2, 1); },
                    {"v1.png"},
                    {"/v1.png'", "65500"}},
        FailureCase{"OutputIsADirectory",
                    [](const std::string& d) {
                      WriteFrame(d + "/v1.png", 32, 24, 1);
                      MakeDirs(d + "/output.mov");
                    },
                    {"v1.png"},
                    {"/output.mov'"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A wrong option or value is a usage error, whatever else the command line
// holds: status 2, a line on standard error naming the option and the value,
// and nothing done -- no scan, no movie, no temporary file, and no dialog
// (without a display, an opening dialog would say that it needs one).
TEST_F(Console, BadOptionsAndValuesEndWithStatusTwoAndDoNothing) {
  AddViews(ViewNames(4));
  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "ovix: "
  };
  const std::string d = m_images;
  const std::vector<Case> cases = {
      {{"--bogus", d, "2"}, "unknown option --bogus"},
      {{d, "2", "--zoom=1"}, "unknown option --zoom=1"},
      {{d, "2", "--pan"}, "--pan needs MIN:MAX"},
      {{"--quality", "abc", d, "2"},
       "--quality abc: the quality must be a whole number from 1 to 100"},
      {{"--quality", "0", d, "2"}, "--quality 0: the quality must be a whole number from 1 to 100"},
      {{"--quality", "101", d, "2"},
       "--quality 101: the quality must be a whole number from 1 to 100"},
      {{"--pan", "x:10", d, "2"}, "--pan x:10: 'x' is not a number"},
      {{"--pan", "nan:10", d, "2"}, "--pan nan:10: 'nan' is not a number"},
      {{"--pan", "0:inf", d, "2"}, "--pan 0:inf: 'inf' is not a number"},
      {{"--pan", "0-180", d, "2"}, "--pan 0-180: expected MIN:MAX"},
      {{"--pan", "90:90", d, "2"}, "--pan 90:90: MIN must be less than MAX"},
      {{"--pan", "180:0", d, "2"}, "--pan 180:0: MIN must be less than MAX"},
      {{"--pan", "-90:300", d, "2"}, "--pan -90:300: the range spans more than 360 degrees"},
      {{"--pan", "-400:-200", d, "2"}, "--pan -400:-200: each angle must lie within -360..360"},
      {{"--tilt", "0:181", d, "2"}, "--tilt 0:181: each angle must lie within -180..180"},
      {{"--tilt", "30:30", d, "2"},
       "--tilt 30:30: the first and the last row need different tilts when there are 2 rows"},
      {{"--start", "200,0", "--pan", "0:180", d, "2"},
       "--start 200,0: the pan lies outside the pan range 0:180"},
      {{"--start", "0,50", "--tilt", "40:-40", d, "2"},
       "--start 0,50: the tilt lies outside the tilt range 40:-40"},
      {{"--start", "0,10", d, "1"}, "--start 0,10: the tilt lies outside the tilt range 0:0"},
      {{"--fov", "0:120", d, "2"}, "--fov 0:120: each angle must lie within 1..179"},
      {{"--fov", "10:180", d, "2"}, "--fov 10:180: each angle must lie within 1..179"},
      {{"--fov", "90:30", d, "2"}, "--fov 90:30: MIN must be less than MAX"},
      {{"--drag-scale", "0", d, "2"}, "--drag-scale 0: the scale must be more than 0"},
      {{"--drag-scale", "-5", d, "2"}, "--drag-scale -5: the scale must be more than 0"},
      {{"--drag-scale", "1e39", d, "2"}, "--drag-scale 1e39: the scale is too large"},
      {{"--width", "15", d, "2"},
       "--width 15: the width must be a whole number of pixels from 16 to the photos' width"},
      {{"--width", "1.5", d, "2"},
       "--width 1.5: the width must be a whole number of pixels from 16 to the photos' width"},
      {{"--background", "pink", d, "2"},
       "--background pink: expected #RRGGBB, #RGB, white, black or grey"},
      {{"--background=#12345", d, "2"},
       "--background #12345: expected #RRGGBB, #RGB, white, black or grey"},
      {{"--background", "#ggg", d, "2"},
       "--background #ggg: expected #RRGGBB, #RGB, white, black or grey"},
      {{"--output=", d, "2"}, "--output : the file name is empty"},
      // The counts that open the dialog.
      {{"--quality", "0"}, "--quality 0: the quality must be a whole number from 1 to 100"},
      {{"--pan", "0:400", d}, "--pan 0:400: each angle must lie within -360..360"},
  };
  for (const Case& c : cases) {
    std::string label = "args:";
    for (const std::string& a : c.args) label += " [" + a + "]";
    const RunResult run = Ovix(c.args);
    EXPECT_EQ(run.status, 2) << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(run.err, "ovix: " + c.message + "\nTry 'ovix --help' for the options.\n") << label;
  }
  ExpectNothingLeftBehind(Sorted(ViewNames(4)));
}

// The width must not pass the photos'; only their scan tells, so the movie's
// scan line comes first, and nothing is written.
TEST_F(Console, AWidthAboveThePhotosEndsWithStatusTwoBeforeAnyFrame) {
  AddViews(ViewNames(4), 32, 24);
  const RunResult run = Ovix({"--width", "33", m_images, "2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, Scanning(m_images));
  EXPECT_EQ(run.err,
            "ovix: --width 33: the photos are 32 pixels wide, and frames are never made wider\n");
  ExpectNothingLeftBehind(Sorted(ViewNames(4)));

  const RunResult fits = Ovix({"--width", "32", m_images, "2"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  ExpectMovie(2, 2);
}

// The console run with options writes the movie of those settings: with the
// time fields aside, the same bytes as the default movie but for the fields
// the options set (see command_line_test.cpp for each option's bytes).
TEST_F(Console, OptionsOnTheConsoleChangeOnlyTheirFields) {
  AddViews(ViewNames(4));
  ASSERT_EQ(Ovix({m_images, "2"}).status, 0);
  const std::string plain = WithoutTimes(ReadFile(m_images + "/output.mov"));
  ASSERT_EQ(Ovix({"--pan=0:180", m_images, "--", "2"}).status, 0);
  const std::string half = WithoutTimes(ReadFile(m_images + "/output.mov"));
  ASSERT_EQ(half.size(), plain.size());
  const WrittenMovie movie(half);
  const std::uint64_t fields = movie.Samples(2)[0].offset + 52;  // the 'obji' fields
  std::string expected = plain;
  expected.replace(fields + 32, 4, ExpectedBytes("43 34 00 00"));  // maxPan 180
  expected.replace(fields + 84, 4, ExpectedBytes("00 00 00 18"));  // no wrap
  EXPECT_TRUE(half == expected);
}

}  // namespace
}  // namespace ovix::test
