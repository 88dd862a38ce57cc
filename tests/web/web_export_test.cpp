// ovix-web run as a program: the files it writes, what it refuses, and that a
// refusal or a failure leaves nothing behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "movie/object_description.h"
#include "readers/object_fixtures.h"
#include "support/fixtures.h"
#include "support/picture_compare.h"
#include "support/process.h"
#include "support/reference_decode.h"
#include "support/text_cases.h"
#include "support/written_movie.h"
#include "web/text_escape.h"
#include "web/web_run.h"

namespace ovix::test {
namespace {

// Exercises the ovix-web export on movies built in a temporary directory, mostly by running the
// program and twice by calling ExportSite directly. A typical test makes a movie, exports it and
// then compares exit status, printed text and directory listings with what is expected. The folder
// an export creates gets a new name on each run, so helpers read that name and the list of view
// files back from the finished site. Tests of failures list the temporary directory before and
// after, and the two listings must be equal. Tests that need ffmpeg or libquicktime depend on
// those being installed.
class WebExport : public ::testing::Test {
 protected:
  // ovix's movie of `columns` x 2 drawn frames, in a directory `name`.
  std::string OvixMovie(const std::string& name = "object", int columns = 4, int width = 48,
                        int height = 32) {
    const std::string dir = m_dir / name;
    MakeDirs(dir);
    // Numbering from 10 keeps two digits for up to 90 frames, so the names sort in the order the
    // frames were drawn; from 0, "view10" would sort before "view2".
    for (int i = 0; i < columns * 2; ++i) {
      WriteFrame(dir + "/view" + std::to_string(10 + i) + ".png", width, height, i);
    }
    const RunResult made = RunOvix({dir, "2"}, m_dir.path());
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a string. After a failed run the path still comes back, and the caller
    // fails on it later.
    EXPECT_EQ(made.status, 0) << made.err;
    return dir + "/output.mov";
  }

  RunResult Web(std::vector<std::string> args) {
    // The program's path goes in front, so tests pass only the arguments a user would type. The
    // run works in the temporary directory, which is why tests can give relative names such as
    // "plain.mov" or "site".
    args.insert(args.begin(), OVIX_WEB_BINARY);
    // The namespace is spelled out because ::testing::Test has a member named Run, which an
    // unqualified call would find first.
    return test::Run(args, m_dir.path());
  }

  ScopedTempDir m_dir;
};

// The one entry of `site` that is an export's own folder, "ovix-" and 12 hex
// digits; a test failure unless there is exactly one.
std::string ExportFolder(const std::string& site) {
  std::vector<std::string> folders;
  for (const std::string& name : ListDir(site)) {
    // regex_match must match the whole name, so "ovix-viewer.js", which shares the prefix, is not
    // taken for an export folder.
    if (std::regex_match(name, std::regex("ovix-[0-9a-f]{12}"))) folders.push_back(name);
  }
  EXPECT_EQ(folders.size(), 1u) << "export folders in " << site;
  // The expectation above does not stop the test, so with no folder this yields an empty string,
  // and with several the first one listed.
  return folders.empty() ? std::string() : folders[0];
}

// The names are in sorted order, to be compared directly with a listing. The export's folder
// belongs before "ovix-viewer.js" because each hex digit sorts before 'v'.
std::vector<std::string> SiteEntries(const std::string& exportFolder) {
  return {"embed.html", "index.html", exportFolder, "ovix-viewer.js", "poster.jpg"};
}

// The export stops where its files would pass the most it may write, and
// leaves nothing behind.
// The file of each view of the site at `site`, in view order, as its settings name them.
std::vector<std::string> ViewFiles(const std::string& site) {
  // The settings are searched as text, not parsed, which holds as long as no file name contains a
  // quote or a closing bracket.
  const std::string settings = ReadFile(site + "/" + ExportFolder(site) + "/settings.js");
  std::vector<std::string> files;
  const std::size_t list = settings.find("\"frames\":[");
  if (list == std::string::npos) return files;
  const std::size_t end = settings.find(']', list);
  // The searched text "frames":[ is 10 characters long with its quotes, so the scan starts just
  // past the bracket. Each pass begins at an opening quote, and the body moves on to the closing
  // one, so the next search finds the following name. When no quote is left, find gives npos,
  // which is not below the end, and the loop stops.
  for (std::size_t at = settings.find('"', list + 10); at < end; at = settings.find('"', at + 1)) {
    const std::size_t close = settings.find('"', at + 1);
    files.push_back(settings.substr(at + 1, close - at - 1));
    at = close;
  }
  return files;
}

// Calls ExportSite in this process, so the limit can be set straight in the options and the error
// text compared without the program's prefix.
TEST_F(WebExport, StopsWhereTheSiteWouldPassTheLimit) {
  WebOptions options;
  options.movie = OvixMovie();
  options.outDir = m_dir / "site";
  options.byteLimit = 2000;
  std::ostringstream out, warnings;
  std::string err;
  EXPECT_FALSE(ExportSite(options, out, warnings, &err));
  EXPECT_EQ(err, "'" + options.outDir +
                     "': the site would take more than 2000 bytes, the most one export of this "
                     "movie writes");
  EXPECT_FALSE(Exists(options.outDir));
  EXPECT_EQ(out.str(), "");
  // The same options without the limit succeed into the same directory, which shows that the limit
  // alone caused the refusal and that nothing was left in the way.
  options.byteLimit.reset();
  EXPECT_TRUE(ExportSite(options, out, warnings, &err)) << err;
}

TEST_F(WebExport, LaysOutTheSiteWithFullSizeJpegFramesCopiedByteForByte) {
  // At 720 pixels wide the site gets three widths: the full one, two thirds (480) and half (360).
  // The small movies of the other tests get a single width.
  const std::string movie = OvixMovie("object", 4, 720, 480);
  const std::string site = m_dir / "site";
  const RunResult run = Web({movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, site +
                         "/index.html: 4 x 2 views, 8 frames copied, in widths 720, 480, 360\n"
                         "the drag follows the movie's controls\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListDir(m_dir.path()), (std::vector<std::string>{"object", "site"}));
  const std::string id = ExportFolder(site);
  EXPECT_EQ(ListDir(site), SiteEntries(id));
  EXPECT_EQ(ListDir(site + "/" + id),
            (std::vector<std::string>{"360", "480", "720", "settings.js"}));

  const WrittenMovie file(ReadFile(movie));
  const std::vector<FrameSample> samples = file.Samples(3);  // the image track
  ASSERT_EQ(samples.size(), 8u);
  ASSERT_EQ(ListDir(site + "/" + id + "/720").size(), 8u);
  ASSERT_EQ(ListDir(site + "/" + id + "/480").size(), 8u);
  ASSERT_EQ(ListDir(site + "/" + id + "/360").size(), 8u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // One digit after "000" is enough because there are only eight samples, 0 to 7.
    const std::string name = "000" + std::to_string(i) + ".jpg";
    const std::string full = site + "/" + id + "/720/" + name;
    // Compared inside EXPECT_TRUE so that a failure prints the file's name and not two whole JPEG
    // files.
    EXPECT_TRUE(ReadFile(full) == file.Bytes(samples[i].offset, samples[i].size)) << name;
    // The two-thirds and the half size show the same picture: an exact
    // area average of the full frame, within JPEG loss.
    const RgbImage big = LoadPictureFile(full);
    for (const int width : {480, 360}) {
      // The movie's 3:2 shape carried over: 480 gives 320 and 360 gives 240.
      const int height = width * 2 / 3;
      const RgbImage small =
          LoadPictureFile(site + "/" + id + "/" + std::to_string(width) + "/" + name);
      ASSERT_EQ(small.width, width);
      ASSERT_EQ(small.height, height);
      EXPECT_LT(MeanDifference(small, AreaAverage(big, width, height)), 3.0)
          << name << " at " << width;
    }
  }
  // The start view, the first of ovix's movie, at the smallest size.
  EXPECT_TRUE(ReadFile(site + "/poster.jpg") == ReadFile(site + "/" + id + "/360/0000.jpg"));

  const std::string settings = ReadFile(site + "/" + id + "/settings.js");
  // rfind with position 0 can only match at the very start, so a result of 0 means the settings
  // begin with this text, and npos means they do not.
  EXPECT_EQ(settings.rfind("customElements.get(\"ovix-viewer\").receive(document.currentScript, "
                           "{\"format\":1,\"title\":\"object\",\"width\":720,\"height\":480,"
                           "\"columns\":4,\"rows\":2,",
                           0),
            0u)
      << settings;
  EXPECT_NE(settings.find("\"start\":{\"column\":0,\"row\":0}"), std::string::npos);
  // Sizes run from the largest to the smallest, and the frame names are listed once for all of
  // them: a picture's path is a size's path followed by the frame's name.
  EXPECT_NE(settings.find("\"sizes\":[{\"width\":720,\"height\":480,\"path\":\"" + id +
                          "/720/\"},{\"width\":480,\"height\":320,\"path\":\"" + id +
                          "/480/\"},{\"width\":360,\"height\":240,\"path\":\"" + id +
                          "/360/\"}],"
                          "\"frames\":[\"0000.jpg\",\"0001.jpg\",\"0002.jpg\",\"0003.jpg\","
                          "\"0004.jpg\",\"0005.jpg\",\"0006.jpg\",\"0007.jpg\"]});\n"),
            std::string::npos)
      << settings;
  // The viewer script carries the path of the settings, which is how the fixed file names at the
  // top of the site lead to the folder of this particular export.
  EXPECT_NE(
      ReadFile(site + "/ovix-viewer.js").find("{\"settingsPath\":\"" + id + "/settings.js\","),
      std::string::npos);
  // Both pages must hold the poster as the element's content, with the dimensions of the smallest
  // size, since the poster is a copy of that size's first frame.
  for (const char* page : {"/index.html", "/embed.html"}) {
    EXPECT_NE(ReadFile(site + page)
                  .find("<ovix-viewer src=\"./\"><img src=\"poster.jpg\" "
                        "alt=\"object\" width=\"360\" height=\"240\">"),
              std::string::npos)
        << page;
  }

  // Another export of the same movie gets a folder of its own name.
  ASSERT_EQ(Web({movie, m_dir / "again"}).status, 0);
  EXPECT_NE(ExportFolder(m_dir / "again"), id);
}

TEST_F(WebExport, SharedSamplesShareOneFile) {
  OVIX_NEED_FFMPEG();
  // Views of half a sample's duration over four samples: views 2k and 2k + 1
  // both show sample k.
  Navg navg;
  navg.columns = 4;
  navg.rows = 2;
  // Taking the sample as twice this duration, 1000 units, views 2 and 3 start at 1000 and 1500,
  // and both fall within sample 1.
  navg.frameDuration = 500;
  WriteFfmpegMovie(m_dir / "plain.mov", 4, 64, 48, "-c:v mjpeg");
  // The user data gets a 12-byte 'ctyp' atom: four bytes of size, four of type and the
  // four-character value 'stna', which marks a QuickTime VR object movie. The navigation atom
  // follows it. Without these additions the file is a plain movie, which the export refuses.
  WriteFile(m_dir / "shared.mov", AddMovieUserData(ReadFile(m_dir / "plain.mov"),
                                                   BigEndian(12, 4) + "ctypstna" + NavgAtom(navg)));
  const std::string site = m_dir / "site";
  const RunResult run = Web({m_dir / "shared.mov", site});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, site +
                         "/index.html: 4 x 2 views, 4 frames copied, in width 64\n"
                         "the drag follows the movie's controls\n");
  const std::string id = ExportFolder(site);
  // Four files for eight views: a sample is written once, and the settings name it for both of the
  // views that show it.
  EXPECT_EQ(ListDir(site + "/" + id + "/64"),
            (std::vector<std::string>{"0000.jpg", "0001.jpg", "0002.jpg", "0003.jpg"}));
  EXPECT_EQ(ViewFiles(site),
            (std::vector<std::string>{"0000.jpg", "0000.jpg", "0001.jpg", "0001.jpg", "0002.jpg",
                                      "0002.jpg", "0003.jpg", "0003.jpg"}));
}

TEST_F(WebExport, RefusesAFullDirectoryUnlessForcedAndThenKeepsOtherFiles) {
  const std::string movie = OvixMovie();
  const std::string site = m_dir / "site";
  // The old frame has the same file name as an exported one but lies in "frames", outside the
  // export's own folder, so even a forced export must leave it alone.
  MakeDirs(site + "/frames");
  WriteFile(site + "/notes.txt", "mine");
  WriteFile(site + "/index.html", "old page");
  WriteFile(site + "/frames/0000.jpg", "old frame");

  // The trailing slash is deliberate: the message must show the directory as it was typed.
  RunResult run = Web({movie, site + "/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ovix-web: '" + site +
                         "/' is not empty (--force replaces the files the page needs in it)\n");
  EXPECT_EQ(ReadFile(site + "/index.html"), "old page");
  EXPECT_EQ(ListDir(m_dir.path()), (std::vector<std::string>{"object", "site"}));

  run = Web({"--force", movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(site + "/notes.txt"), "mine");
  EXPECT_EQ(ReadFile(site + "/frames/0000.jpg"), "old frame") << "not the new export's file";
  EXPECT_NE(ReadFile(site + "/index.html").find("<!DOCTYPE html>"), std::string::npos);
  const std::string first = ExportFolder(site);
  std::vector<std::string> entries = SiteEntries(first);
  // SiteEntries lists only what the export writes, so the two entries that were there before are
  // added, and the sort puts "notes.txt" in its place between "index.html" and the export's
  // folder.
  entries.insert(entries.begin() + 1, "frames");
  entries.push_back("notes.txt");
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(ListDir(site), entries);
  EXPECT_EQ(ListDir(m_dir.path()), (std::vector<std::string>{"object", "site"}))
      << "no hidden directory left beside";

  // A second export takes the place of the first: its folder goes once the
  // new page is in, and every other file stays.
  run = Web({"--force", movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string second = ExportFolder(site);
  EXPECT_NE(second, first);
  EXPECT_FALSE(Exists(site + "/" + first));
  EXPECT_NE(ReadFile(site + "/ovix-viewer.js").find(second + "/settings.js"), std::string::npos)
      << "the new page names the new export";
  // Only the export folder's name may differ between the two listings, so it is swapped in the
  // expected list and everything else must match as before.
  entries[std::find(entries.begin(), entries.end(), first) - entries.begin()] = second;
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(ListDir(site), entries);
}

// A directory that exists but holds nothing has no files to lose, so it is accepted where the full
// one of the previous test was refused.
TEST_F(WebExport, EmptyDirectoryIsTakenWithoutForce) {
  const std::string movie = OvixMovie();
  MakeDirs(m_dir / "site");
  const RunResult run = Web({movie, m_dir / "site"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListDir(m_dir / "site"), SiteEntries(ExportFolder(m_dir / "site")));
}

// Writes `bytes` over the file at `offset`.
void Patch(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the contents; writing alone would empty the file.
  // The bytes replace what was there and the rest of the file keeps its offsets. The file must
  // already exist, as this mode does not create it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(WebExport, BadInputFailsWithAReasonAndLeavesNothing) {
  if (!Exists(FFMPEG_PROGRAM)) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string movie = OvixMovie();
  // Holds the bytes of the whole movie, from which each damaged copy is made, so every copy has
  // just one fault.
  const std::string stsd = ReadFile(movie);
  const WrittenMovie atoms(stsd);
  // The codec's four characters stand 20 bytes into the atom: 8 of size and type, 4 of version and
  // flags, 4 of entry count and 4 of the entry's own size come before them.
  const std::uint64_t format = atoms.Get("moov/trak[3]/mdia/minf/stbl/stsd").offset + 20;

  // Cutting 500 bytes off the end loses frame data but keeps the movie's description readable, so
  // the failure comes from reading a frame and not from parsing the file.
  const std::size_t cutSize = stsd.size() - 500;
  WriteFile(m_dir / "cut.mov", stsd.substr(0, cutSize));
  WriteFile(m_dir / "codec.mov", stsd);
  Patch(m_dir / "codec.mov", format, "zzzz");
  WriteFile(m_dir / "code.mov", stsd);
  // These four bytes are not printable, so the message must show the code as a hexadecimal number
  // where the case above shows 'zzzz'.
  Patch(m_dir / "code.mov", format, std::string("\x01\x02\x03\x04", 4));
  WriteFile(m_dir / "notjpeg.mov", stsd);
  // Overwrites the start of sample 5, where a JPEG's opening marker belongs. Messages count frames
  // from 1, so it is reported as frame 6.
  Patch(m_dir / "notjpeg.mov", atoms.Samples(3)[5].offset, "GIF8");
  WriteFile(m_dir / "text.mov", "this is not a movie at all\n");
  // A sound Motion JPEG movie that lacks only the QuickTime VR data, so it must be refused for
  // that reason alone.
  const RunResult plain =
      test::Run({FFMPEG_PROGRAM, "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32:d=0.2",
                 "-c:v", "mjpeg", m_dir / "plain.mov"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The directory holds a regular file, which the cases use both as the output directory itself
  // and as the parent of one.
  MakeDirs(m_dir / "a file");
  WriteFile(m_dir / "a file/x", "");
  // Opening a FIFO for reading normally waits for a writer, so a program that did not check the
  // kind of file first could hang here.
  ASSERT_EQ(mkfifo((m_dir / "fifo.mov").c_str(), 0600), 0);  // nothing ever writes it

  // Both texts are searched for within the error output and not compared with all of it. An empty
  // warning is found in any text, so cases without one pass that check.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string warning = "";  // printed before it
  };
  const std::string sixth = std::to_string(atoms.Samples(3)[5].offset);
  std::string firstCut;  // the read of the first frame that the cut file lacks
  for (const FrameSample& frame : atoms.Samples(3)) {
    // A frame that ends exactly at the cut is still whole. The first one to reach past it is where
    // reading has to fail, and its size and offset go into the expected message.
    if (frame.offset + frame.size <= cutSize) continue;
    firstCut = "cut.mov: cannot read " + std::to_string(frame.size) + " bytes at offset " +
               std::to_string(frame.offset) + ": the file has " + std::to_string(cutSize) + "\n";
    break;
  }
  ASSERT_FALSE(firstCut.empty());
  const Case cases[] = {
      {{"plain.mov", "site"},
       "'plain.mov': it is not a QuickTime VR object movie but a QuickTime movie without QTVR"},
      {{"text.mov", "site"}, "'text.mov': it is not a QuickTime file\n"},
      {{"missing.mov", "site"}, "missing.mov: No such file or directory\n"},
      {{"fifo.mov", "site"}, "fifo.mov: not a regular file\n"},
      {{"codec.mov", "site"}, "'codec.mov': libavcodec cannot decode the codec 'zzzz'\n"},
      // As ovix-inspect shows it.
      {{"code.mov", "site"}, "'code.mov': libavcodec cannot decode the codec 0x01020304\n"},
      {{"cut.mov", "site"}, firstCut},
      // The frame the reader warns about and the one the export stops at are counted alike.
      {{"notjpeg.mov", "site"},
       "'notjpeg.mov': frame 6 at offset " + sixth + " is not a JPEG image\n",
       "(offset " + sixth + "): frame 6 ("},
      {{movie, "a file/x"}, "'a file/x' exists and is not a directory"},
      {{movie, "a file/x/site"}, "cannot use 'a file/x/site': Not a directory"},
      {{movie, "nowhere/site"}, "cannot create 'nowhere/site': No such file or directory"},
  };
  // Listed once all inputs exist, so any difference after a run comes from that run. It also shows
  // that "site" was not created, which lets the cases share that name.
  const std::vector<std::string> before = ListDir(m_dir.path());
  for (const Case& c : cases) {
    const RunResult run = Web(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ovix-web: "), 0u) << run.err;
    EXPECT_EQ(ListDir(m_dir.path()), before) << c.message << ": something was left behind";
  }
}

// The DC step of the first quantization table of a JPEG file, or -1.
int FirstQuantizer(const std::string& jpeg) {
  const std::size_t dqt = jpeg.find("\xFF\xDB");
  // In a JPEG the two marker bytes are followed by two of length and one of precision and table
  // number, so the first step is at offset 5. The cast to unsigned char keeps steps of 128 and
  // more from turning negative and being mistaken for -1.
  return dqt == std::string::npos || dqt + 5 >= jpeg.size()
             ? -1
             : static_cast<unsigned char>(jpeg[dqt + 5]);
}

TEST_F(WebExport, OtherCodecsAreDecodedAndEncodedAsJpegAtQuality85) {
  if (!Exists(FFMPEG_PROGRAM)) GTEST_SKIP() << "ffmpeg is not installed";
  if (!Exists(LQT_OBJECT_WRITER)) GTEST_SKIP() << "libquicktime is not installed";
  for (const char* codec : {"png", "raw"}) {
    SCOPED_TRACE(codec);
    const std::string movie = m_dir / (std::string(codec) + ".mov");
    WriteLqtMovie({codec, codec, 3, 2, 64, 48, 0, 360, 0, 30, -30, 0, 30, 60, 60, 1}, movie);
    const std::string site = m_dir / codec;
    const RunResult run = Web({movie, site});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, site +
                           "/index.html: 3 x 2 views, 6 frames encoded as JPEG, in width 64\n"
                           "the drag follows the movie's controls\n");
    const std::string frames = site + "/" + ExportFolder(site) + "/64/";

    // FFmpeg's own decoding of each frame, against the exported JPEG.
    const std::string decoded = m_dir / (std::string(codec) + "-ffmpeg");
    MakeDirs(decoded);
    // With passthrough, ffmpeg writes each frame once and neither repeats nor drops any to even
    // out the rate, so its pictures line up with the exported ones. It numbers them from 1, hence
    // the i + 1 below.
    const RunResult ffmpeg = test::Run({FFMPEG_PROGRAM, "-v", "error", "-i", movie, "-map", "0:v:0",
                                        "-fps_mode", "passthrough", decoded + "/%d.png"});
    ASSERT_EQ(ffmpeg.status, 0) << ffmpeg.err;
    for (int i = 0; i < 6; ++i) {
      const std::string jpeg = ReadFile(frames + "000" + std::to_string(i) + ".jpg");
      EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << i;
      // Quality 85 scales the standard table by 200 - 2 * 85 = 30 percent. The standard DC step of
      // 16 becomes (480 + 50) / 100, which is 5 in whole numbers.
      EXPECT_EQ(FirstQuantizer(jpeg), 5) << "quality 85 gives a DC step of (16 * 30 + 50) / 100";
      const RgbImage shown = LoadPictureFile(frames + "000" + std::to_string(i) + ".jpg");
      const RgbImage expected = LoadPictureFile(decoded + "/" + std::to_string(i + 1) + ".png");
      EXPECT_LT(MeanDifference(shown, expected), 2.0) << "frame " << i;
    }
  }
}

TEST_F(WebExport, BFrameCodecsShowEachViewsOwnFrame) {
  if (!Exists(FFMPEG_PROGRAM)) GTEST_SKIP() << "ffmpeg is not installed";
  // Stored in decode order, shown in presentation order; MPEG-4 Part 2 keeps
  // its configuration in 'esds'.
  const std::vector<RgbImage> source = FfmpegPictureFrames("testsrc2", 8, 160, 120);
  ASSERT_EQ(source.size(), 8u);
  for (const char* codec :
       {"libx264 -bf 2 -g 4 -sc_threshold 0 -pix_fmt yuv420p", "mpeg4 -bf 2 -g 4 -q:v 2"}) {
    SCOPED_TRACE(codec);
    // The text before the first space, "libx264" or "mpeg4", names the movie and its site, so the
    // two rounds do not collide.
    const std::string name = std::string(codec).substr(0, std::string(codec).find(' '));
    const std::string movie = m_dir / (name + ".mov"), site = m_dir / name;
    WriteQtvr1Movie(Navg{4, 2}, 160, 120, movie, std::string("-c:v ") + codec, "testsrc2");
    const RunResult run = Web({movie, site});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, site +
                           "/index.html: 4 x 2 views, 8 frames encoded as JPEG, in width 160\n"
                           "the drag follows the movie's controls\n");
    const std::string frames = site + "/" + ExportFolder(site) + "/160/";
    // Frames are looked up through the settings and not by number, so the test follows the path
    // the viewer takes from a view to its picture.
    const std::vector<std::string> files = ViewFiles(site);
    ASSERT_EQ(files.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      const RgbImage pixels = LoadPictureFile(frames + files[static_cast<std::size_t>(i)]);
      // Three bytes for each pixel at the full size; the comparison below needs pictures of equal
      // size.
      ASSERT_EQ(pixels.pixels.size(), 3u * 160 * 120) << i;
      // Within the loss of the codec and then of JPEG (at 4:2:0, on sharp
      // coloured edges) of its own source frame, and far from the others.
      const double own = Psnr(pixels, source[static_cast<std::size_t>(i)]);
      EXPECT_GE(own, 22.0) << "frame " << i;
      for (int other = 0; other < 8; ++other) {
        if (other == i) continue;
        // The margin is what catches a wrong order. If a view showed its neighbour's frame, that
        // neighbour would score higher than its own source, while a fixed threshold alone might
        // still pass.
        EXPECT_GT(own, Psnr(pixels, source[static_cast<std::size_t>(other)]) + 8)
            << "frame " << i << " against " << other;
      }
    }
  }
}

TEST_F(WebExport, BFrameCodecsOfLargeFramesExportWithinASmallBudget) {
  if (!Exists(FFMPEG_PROGRAM)) GTEST_SKIP() << "ffmpeg is not installed";
  // Each worker's decoder keeps its reference frames between the views it
  // exports, and no claim holds them: under a budget that holds one
  // worker's, one worker exports every view.
  const std::string movie = m_dir / "large.mov", site = m_dir / "site";
  WriteQtvr1Movie(Navg{10, 3}, 1920, 1080, movie, "-c:v libx264 -bf 2 -g 10 -pix_fmt yuv420p",
                  "testsrc2");
  const RunResult run =
      test::Run({OVIX_WEB_BINARY, movie, site}, m_dir.path(), "", {{"OVIX_MEMORY", "16M"}});
  ASSERT_EQ(run.status, 0) << run.err;
  // 10 columns by 3 rows: the small budget may slow the export but must not cost it any view.
  EXPECT_EQ(ViewFiles(site).size(), 30u);
#if !defined(__SANITIZE_ADDRESS__)
  // A worker holds about 40 MB of frames at this size, fifteen of them 600.
  EXPECT_LT(run.maxRssKb, 250 * 1024) << "peak resident memory, KiB";
#endif
}

TEST_F(WebExport, OtherCodecsDamagedFrameFailsWithOnlyOvixWebsMessage) {
  if (!Exists(LQT_OBJECT_WRITER)) GTEST_SKIP() << "libquicktime is not installed";
  const std::string movie = m_dir / "damaged.mov";
  WriteLqtMovie({"damaged", "png", 3, 2, 64, 48, 0, 360, 0, 30, -30, 0, 30, 60, 60, 1}, movie);
  ObjectDescription d;
  std::string err;
  ASSERT_TRUE(DescribeMovieFile(movie, &d, &err)) << err;
  ASSERT_EQ(d.image.samples.size(), 6u);
  // Eight bytes, exactly the length of the PNG signature, so nothing past it is touched. Sample 2
  // is reported as frame 3.
  Patch(movie, d.image.samples[2].offset, "no PNG!!");  // over the PNG signature
  const std::vector<std::string> before = ListDir(m_dir.path());

  const RunResult run = Web({movie, m_dir / "site"});
  EXPECT_EQ(run.status, 1);
  // libavcodec's own log ("[png @ 0x...] ...") stays out of it.
  EXPECT_EQ(run.err, "ovix-web: '" + movie +
                         "': frame 3: libavcodec cannot decode a frame of the codec 'png ': "
                         "Invalid data found when processing input\n");
  EXPECT_EQ(ListDir(m_dir.path()), before);
}

TEST_F(WebExport, OtherCodecsExportStopsOnASignalAndLeavesNothing) {
  if (!Exists(LQT_OBJECT_WRITER)) GTEST_SKIP() << "libquicktime is not installed";
  const std::string movie = m_dir / "long.mov";  // 240 PNG frames: long enough to stop
  WriteLqtMovie({"long", "png", 24, 10, 320, 240, 0, 360, 0, 90, -90, 0, 30, 60, 60, 1}, movie);
  const std::vector<std::string> before = ListDir(m_dir.path());
  ProcessLaunch launch;
  launch.program = OVIX_WEB_BINARY;
  launch.args = {movie, m_dir / "site"};
  launch.workDir = m_dir.path();
  // Starts the program without waiting for it to end, so that it can be interrupted while it
  // works.
  Process web(launch);
  // Once the hidden directory is there, the frames are being written.
  ASSERT_TRUE(web.WaitForEntries(m_dir.path(), before.size())) << "ovix-web ended first";
  web.Signal(SIGINT);
  const ProcessResult result = web.Finish();
  // The program must end by the signal itself and not by an ordinary exit, so that whoever started
  // it can tell it was interrupted. By then it has already removed its files and printed its
  // message.
  EXPECT_EQ(result.signal, SIGINT) << result.err;
  EXPECT_EQ(result.err, "ovix-web: stopped by signal 2; nothing was written\n");
  EXPECT_EQ(ListDir(m_dir.path()), before);
}

#if !defined(__SANITIZE_ADDRESS__)
// Not compiled under AddressSanitizer, which reserves far more address space for itself than these
// limits allow.
TEST_F(WebExport, AnExportGoesOnWithTheWorkersThatStartAndLeavesNoStaging) {
  // Each worker thread reserves its stack and an allocator arena of address
  // space: under a tight limit only some start, or none beside the main
  // thread. A limit under which the program's libraries cannot even be
  // mapped (status 127 from the loader) tells nothing.
  const std::string movie = OvixMovie("object", 16);
  // Guards against a test that passes without checking anything, as it would if the loader failed
  // under every limit.
  bool ran = false;
  for (const unsigned long long mib : {120ull, 160ull, 200ull, 300ull}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    // Each limit gets a directory of its own; a second export into the same one would be refused
    // as not empty.
    const std::string site = m_dir / ("site" + std::to_string(mib));
    ProcessLaunch launch;
    launch.program = OVIX_WEB_BINARY;
    launch.args = {movie, site};
    launch.workDir = m_dir.path();
    // Shifting by 20 turns MiB into bytes: 120 becomes 125,829,120.
    launch.addressSpaceLimit = mib << 20;
    const ProcessResult result = RunOvixProcess(launch);
    if (result.status == 127) continue;
    ran = true;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ViewFiles(site).size(), 32u);
    for (const std::string& name : ListDir(site))
      EXPECT_NE(name.rfind(".ovix-staging.", 0), 0u) << name;
  }
  EXPECT_TRUE(ran) << "no limit let the program start";
}
#endif

TEST_F(WebExport, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
  const std::string movie = OvixMovie();
  const std::vector<std::string> before = ListDir(m_dir.path());
  ProcessLaunch launch;
  launch.program = OVIX_WEB_BINARY;
  launch.args = {movie, "site"};
  launch.workDir = m_dir.path();
  launch.fileSizeLimit = 100;  // less than any frame
  const ProcessResult result = RunOvixProcess(launch);
  // Passing the file size limit raises SIGXFSZ, which by default kills a process. It has to
  // survive that to see the write fail, report it and clean up.
  EXPECT_EQ(result.signal, 0) << "killed by SIGXFSZ";
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("ovix-web: cannot write '", 0), 0u) << result.err;
  // The pattern takes any of the eight frames, since the test does not fix which write fails
  // first. Together with the check above it pins down both ends of the message and leaves out the
  // part of the path that varies.
  EXPECT_TRUE(std::regex_search(
      result.err, std::regex("/ovix-[0-9a-f]{12}/48/000[0-7]\\.jpg': File too large\n$")))
      << result.err;
  EXPECT_EQ(ListDir(m_dir.path()), before) << "no hidden directory left beside";
}

TEST_F(WebExport, OddNamesAreEscapedInThePage) {
  const std::string name = "odd 'q' \"d\" <i>&amp; \xFF";
  OvixMovie();
  // The movie is made under a plain name and renamed afterwards, so only ovix-web has to cope with
  // the odd one. The page's title comes from this directory, as the movie itself is just
  // "output.mov".
  ASSERT_EQ(std::rename((m_dir / "object").c_str(), (m_dir / name).c_str()), 0);
  const std::string movie = m_dir / name + "/output.mov";
  const std::string site = m_dir / "site \xFE<&>";
  RunResult run = Web({movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("\xFE"), std::string::npos) << "printed as UTF-8";
  const std::string page = ReadFile(site + "/index.html");
  // The name already contains "&amp;", whose ampersand must be escaped again to "&amp;amp;" or the
  // page would show a different name. The byte FF can never occur in UTF-8 and becomes the
  // replacement character, EF BF BD.
  const std::string title = "odd &#39;q&#39; &quot;d&quot; &lt;i&gt;&amp;amp; \xEF\xBF\xBD";
  EXPECT_NE(page.find("<title>" + title + "</title>"), std::string::npos);
  EXPECT_NE(page.find("alt=\"" + title + "\""), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(ReadFile(site + "/" + ExportFolder(site) + "/settings.js").find("<i>"),
            std::string::npos);

  // A title from the command line goes through the same escaping. The site is already filled by
  // the first run, hence --force.
  run = Web({"--force", "--title", "</script>\"x\"", movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(site + "/index.html").find("<h1>&lt;/script&gt;&quot;x&quot;</h1>"),
            std::string::npos);
}

TEST_F(WebExport, MessagesWriteOutControlCharactersInNames) {
  for (const TextCase& c : TextCases()) {
    // The movie does not exist, so the error message has to quote its name, with the control
    // characters written out as the case expects.
    const RunResult run = Web({c.bytes + ".mov", "site"});
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.err, "ovix-web: " + c.printed + ".mov: No such file or directory\n") << c.label;
  }
}

TEST_F(WebExport, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the start of each
  };
  // Status 2 stands for a wrong command line, where a failed export gives 1. None of the named
  // movies exists, so these messages also show that the arguments are checked before the movie is
  // opened.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: ovix-web [OPTION]... MOVIE OUTDIR\n", ""},
      {{"--version"}, 0, "ovix-web 1.0\nCopyright (C) ", ""},
      {{"-h"}, 0, "Usage: ovix-web [OPTION]... MOVIE OUTDIR\n", ""},
      {{"-V"}, 0, "ovix-web 1.0\n", ""},
      {{"-x", "a.mov", "b"}, 2, "", "ovix-web: unknown option '-x'\n"},
      {{}, 2, "", "ovix-web: a MOVIE and an OUTDIR are needed\nUsage: "},
      {{"a.mov"}, 2, "", "ovix-web: a MOVIE and an OUTDIR are needed\n"},
      {{"a.mov", "b", "c"}, 2, "", "ovix-web: too many arguments\n"},
      {{"--fast", "a.mov", "b"}, 2, "", "ovix-web: unknown option '--fast'\n"},
      {{"a.mov", "b", "--title"}, 2, "", "ovix-web: --title needs a text\n"},
      {{"--title", "", "a.mov", "b"}, 2, "", "ovix-web: --title needs a text\nUsage: "},
      {{"--title=", "a.mov", "b"}, 2, "", "ovix-web: --title needs a text\n"},
      {{"", "b"}, 2, "", "ovix-web: MOVIE is an empty name\nUsage: "},
      {{"a.mov", ""}, 2, "", "ovix-web: OUTDIR is an empty name ('.' is the current directory)\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = Web(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Only the opening part is compared, up to the length of the expected text, so an empty
    // expectation leaves that stream unchecked.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
  }
}

TEST_F(WebExport, TellsEveryFrameOnceAsItsFilesAreWritten) {
  WebOptions options;
  options.movie = OvixMovie("object", 5);  // 10 views, each its own frame
  options.outDir = m_dir / "site";
  std::mutex mutex;
  // A multiset keeps duplicates, so a number told twice would show; a plain set would hide it. It
  // also sorts, so the order in which the calls arrive does not matter.
  std::multiset<std::uint32_t> told;
  std::set<std::uint32_t> counts;
  options.framesWritten = [&](std::uint32_t done, std::uint32_t count) {
    // The calls may come from several worker threads at once, and the containers are not made for
    // that, so each call takes the lock before it inserts.
    std::lock_guard<std::mutex> lock(mutex);
    told.insert(done);
    counts.insert(count);
  };
  std::ostringstream out, warnings;
  std::string err;
  ASSERT_TRUE(ExportSite(options, out, warnings, &err)) << err;
  EXPECT_EQ(told, (std::multiset<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The total must be the same 10 in every call, so the set ends up with a single value.
  EXPECT_EQ(counts, std::set<std::uint32_t>{10});
  EXPECT_NE(out.str().find("10 frames"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace ovix::test
