// ovix-inspect and ovix-web on QuickTime VR object movies crafted to cost
// more than they hold: counts that lie, many tracks of many samples, a view
// duration of 0 over a huge matrix, a million views of one JPEG, and a link
// planted where a view is written. Each run ends with its status and its
// words, within a memory bound checked through the child's peak resident
// size: far above what a sound run needs, so that it catches a blow-up and
// never a slow machine. The movies are laid out byte by byte here, their
// media data a sparse hole where the counts want it large.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/jpeg_fixtures.h"

namespace ovix::test {
namespace {

std::string U16(std::uint32_t v) { return BigEndian(v, 2); }
std::string U32(std::uint64_t v) { return BigEndian(v, 4); }
std::string F32(float v) {
  std::uint32_t bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof v);
  return U32(bits);
}

std::string Box(const std::string& type, const std::string& body) {
  return U32(8 + body.size()) + type + body;
}
std::string FullBox(const std::string& type, const std::string& body) {
  return Box(type, std::string(4, '\0') + body);
}
std::string QtAtom(const std::string& type, std::uint16_t children, const std::string& data) {
  return U32(20 + data.size()) + type + U32(1) + U16(0) + U16(children) + U32(0) + data;
}
const std::string kQtContainerHeader(12, '\0');

// A track's sample table, as its atoms store it.
struct Table {
  std::string handler = "vide";
  std::string codec = "jpeg";           // of a video track's sample description
  std::uint32_t width = 8, height = 8;  // ... and the size it declares
  std::uint32_t sampleSize = 0;         // 0: the sizes follow in `sizes`
  std::uint32_t sampleCount = 0;
  std::string sizes;
  std::uint32_t samplesPerChunk = 1;
  std::vector<std::uint32_t> chunks;  // offsets
  std::uint32_t sttsCount = 0, sttsDuration = 1;
};

std::string SampleEntry(const Table& t) {
  const std::string& handler = t.handler;
  if (handler == "qtvr") {
    const std::string world =
        kQtContainerHeader +
        QtAtom("sean", 2,
               QtAtom("vrsc", 0, U16(2) + U16(0) + U32(1) + U32(0)) +
                   QtAtom("nloc", 0, U16(2) + U16(0) + "obje" + U32(0) + U32(0) + U32(0)));
    return U32(16 + world.size()) + "qtvr" + std::string(6, '\0') + U16(1) + world;
  }
  if (handler == "obje") return U32(16) + std::string("obje") + std::string(6, '\0') + U16(1);
  std::string v;
  v += U16(0) + U16(0) + "appl" + U32(0) + U32(0);  // version, revision, vendor, qualities
  v += U16(t.width) + U16(t.height);                // width, height
  v += U32(72 << 16) + U32(72 << 16) + U32(0) + U16(1);
  v += std::string(1, 4) + "test" + std::string(27, '\0');  // compressor name
  v += U16(24) + U16(0xFFFF);                               // depth, color table
  return U32(16 + v.size()) + t.codec + std::string(6, '\0') + U16(1) + v;
}

std::string Trak(std::uint32_t id, const Table& t) {
  std::string stco = U32(t.chunks.size());
  for (std::uint32_t offset : t.chunks) stco += U32(offset);
  const std::string stbl =
      Box("stbl", FullBox("stsd", U32(1) + SampleEntry(t)) +
                      FullBox("stts", U32(1) + U32(t.sttsCount) + U32(t.sttsDuration)) +
                      FullBox("stsc", U32(1) + U32(1) + U32(t.samplesPerChunk) + U32(1)) +
                      FullBox("stsz", U32(t.sampleSize) + U32(t.sampleCount) + t.sizes) +
                      FullBox("stco", stco));
  const std::string mdia =
      Box("mdia", FullBox("mdhd", U32(0) + U32(0) + U32(600) + U32(0) + U32(0)) +
                      FullBox("hdlr", "mhlr" + t.handler + std::string(12, '\0') + "\x04name") +
                      Box("minf", stbl));
  return Box("trak", FullBox("tkhd", U32(0) + U32(0) + U32(id) + std::string(68, '\0')) + mdia);
}

// The object: 'obji' with these fields, the others as a sound movie has them.
struct Object {
  std::uint32_t columns = 1, rows = 1, viewDuration = 1;
};

std::string ObjectSample(const Object& o) {
  std::string obji = U16(2) + U16(0) + U16(1) + U16(1) + U16(1) + U16(1);
  obji += U32(o.viewDuration) + U32(o.columns) + U32(o.rows);
  for (float v : {180.0f, 0.0f, 360.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 120.0f, 120.0f, 0.0f, 0.0f,
                  1.0f, 1.0f})
    obji += F32(v);
  obji += U32(0) + U32(0);  // animation and control settings
  return kQtContainerHeader + QtAtom("sean", 1, QtAtom("obji", 0, obji));
}

// A QTVR 2.x object movie: ftyp, then 'mdat' of `mediaSize` bytes (a hole
// but for the object sample and `jpeg` at its start), then 'moov' with the
// QTVR, object and image tracks and `extra` tracks more. The image track's
// table and the extra ones name their offsets from kMedia on.
constexpr std::uint32_t kMdatBody = 20 + 16;  // after ftyp and a 64-bit 'mdat' header

struct Crafted {
  Object object;
  std::string jpeg;  // at the start of the image data
  Table image;
  std::vector<Table> extra;
  std::uint64_t mediaSize = 1 << 16;
  std::uint32_t qtvrSampleSize = 0;  // the QTVR track's sample; 0: the object sample's size

  std::uint32_t ObjectOffset() const { return kMdatBody; }
  std::uint32_t JpegOffset() const {
    return kMdatBody + static_cast<std::uint32_t>(ObjectSample(object).size());
  }
};

// A track of `count` samples of `size` bytes, from `first` on, one
// after the other in one chunk.
Table OneChunk(std::uint32_t count, std::uint32_t size, std::uint32_t first) {
  Table t;
  t.sampleSize = size;
  t.sampleCount = count;
  t.samplesPerChunk = count;
  t.chunks = {first};
  t.sttsCount = count;
  return t;
}

void WriteCrafted(const Crafted& c, const std::string& path) {
  const std::string object = ObjectSample(c.object);
  // The QTVR track's one sample, the node's, is the object sample too.
  Table qtvr = OneChunk(1, static_cast<std::uint32_t>(object.size()), c.ObjectOffset());
  qtvr.handler = "qtvr";
  Table obje = qtvr;
  obje.handler = "obje";
  if (c.qtvrSampleSize != 0) qtvr.sampleSize = c.qtvrSampleSize;
  std::string tracks = Trak(1, qtvr) + Trak(2, obje) + Trak(3, c.image);
  for (std::size_t i = 0; i < c.extra.size(); ++i)
    tracks += Trak(static_cast<std::uint32_t>(4 + i), c.extra[i]);
  const std::string mvhd =
      FullBox("mvhd", U32(0) + U32(0) + U32(600) + U32(600) + std::string(80, '\0'));
  const std::string moov = Box("moov", mvhd + tracks + Box("udta", Box("ctyp", "qtvr")));
  const std::string head = Box("ftyp", "qt  " + U32(0x200) + "qt  ") + U32(1) + "mdat" +
                           BigEndian(16 + c.mediaSize, 8) + object + c.jpeg;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  const off_t moovAt = static_cast<off_t>(kMdatBody + c.mediaSize);
  ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), moovAt), static_cast<ssize_t>(moov.size()));
  ::close(fd);
}

std::string SmallJpeg() { return JpegFixture(DrawFrame(8, 8, 1), JpegFlavour::kBaseline); }

// One movie, its crafted bytes at `dir/movie.mov`.
Crafted CountsThatLie() {
  Crafted c;
  c.jpeg = SmallJpeg();
  // 2^32 - 1 sizes announced, two stored; durations and chunks for as many.
  c.image.sampleCount = 0xFFFFFFFF;
  c.image.sizes = U32(c.jpeg.size()) + U32(c.jpeg.size());
  c.image.samplesPerChunk = 0xFFFFFFFF;
  c.image.chunks = {c.JpegOffset()};
  c.image.sttsCount = 0xFFFFFFFF;
  return c;
}

Crafted OneSizeThatLies() {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.image = OneChunk(0xFFFFFFFF, 1, c.JpegOffset());
  return c;
}

// Forty tracks of 2^24 one-byte samples in one chunk each, in 16 MiB, the
// image track the first of them; the matrix has a view for each sample.
Crafted ManyTracks() {
  Crafted c;
  c.mediaSize = 1 << 24;
  c.object.columns = c.object.rows = 4096;
  c.image = OneChunk(1 << 24, 1, kMdatBody);
  c.extra.assign(39, c.image);
  return c;
}

Crafted ViewDurationZero(std::uint32_t columns, std::uint32_t rows) {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.object = {columns, rows, 0};
  c.image = OneChunk(1, static_cast<std::uint32_t>(c.jpeg.size()), c.JpegOffset());
  return c;
}

// A million views, each its own sample, every sample the same JPEG: 8 MB
// of tables, each sample's size and chunk stored.
constexpr std::uint32_t kSharedViews = 1000000;
Crafted SharedSamples() {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.object = {1000, 1000, 1};
  c.image = OneChunk(kSharedViews, 0, c.JpegOffset());
  for (std::uint32_t i = 0; i < kSharedViews; ++i) c.image.sizes += U32(c.jpeg.size());
  c.image.samplesPerChunk = 1;
  c.image.chunks.assign(kSharedViews, c.JpegOffset());
  return c;
}

// Six 8 x 8 JPEG views whose sample description declares 32768 x 32768.
Crafted DeclaredHuge() {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.object = {3, 2, 1};
  c.image = OneChunk(6, 0, c.JpegOffset());
  for (int i = 0; i < 6; ++i) c.image.sizes += U32(c.jpeg.size());
  c.image.samplesPerChunk = 1;
  c.image.chunks.assign(6, c.JpegOffset());
  c.image.width = c.image.height = 32768;
  return c;
}

// Ten million columns of views over one JPEG that lasts 2^32 - 1 ticks.
Crafted ViewsBeyondTheFrames() {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.object = {10000000, 1, 1};
  c.image = OneChunk(1, static_cast<std::uint32_t>(c.jpeg.size()), c.JpegOffset());
  c.image.sttsDuration = 0xFFFFFFFF;
  return c;
}

// A QTVR track whose one sample is 256 MiB of hole.
Crafted HugeQtvrSample() {
  Crafted c;
  c.jpeg = SmallJpeg();
  c.mediaSize = std::uint64_t{1} << 28;
  c.qtvrSampleSize = 1u << 28;
  c.image = OneChunk(1, static_cast<std::uint32_t>(c.jpeg.size()), c.JpegOffset());
  return c;
}

// 70000 views of their own 4-byte JPEG samples (start and end markers).
Crafted ManyDistinctSamples() {
  Crafted c;
  constexpr std::uint32_t kCount = 70000;
  c.object = {kCount, 1, 1};
  c.mediaSize = 1 << 20;
  for (std::uint32_t i = 0; i < kCount; ++i) c.jpeg += "\xFF\xD8\xFF\xD9";
  c.image = OneChunk(kCount, 4, c.JpegOffset());
  return c;
}

// Fifteen views of 8-byte QuickTime animation ('rle ') samples declaring
// 4000 x 4000: each decodes to a whole frame of that size.
Crafted SmallSamplesOfHugeFrames() {
  Crafted c;
  c.object = {15, 1, 1};
  // A key frame that changes no line: its chunk size and a header of 0.
  c.jpeg = U32(8) + U16(0) + U16(0);
  c.image = OneChunk(15, 0, c.JpegOffset());
  for (int i = 0; i < 15; ++i) c.image.sizes += U32(8);
  c.image.samplesPerChunk = 1;
  c.image.chunks.assign(15, c.JpegOffset());
  c.image.codec = "rle ";
  c.image.width = c.image.height = 4000;
  return c;
}

// Fifteen 8-byte uncompressed ('raw ') frames declaring 4000 x 4000 at 24 bits.
Crafted SmallRawFrames() {
  Crafted c = SmallSamplesOfHugeFrames();
  c.image.codec = "raw ";
  return c;
}

struct Case {
  const char* name;
  Crafted (*movie)();
  const char* program;  // "inspect", "frames" (ovix-inspect --frames DIR) or "web"
  int status;
  const char* words;  // in standard output or error
  // The bound on the child's peak resident memory: ten times what a sound
  // run takes, under 40 MiB here (as getrusage counts it, a child starts from
  // the size of the test process it was forked from), under 60 MiB for the
  // million samples.
  long memoryMiB;
  const char* memory = nullptr;  // OVIX_MEMORY, when given
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << "_" << c.program; }

class HostileMovies : public ::testing::TestWithParam<Case> {};

TEST_P(HostileMovies, EndWithTheirStatusAndWordsInBoundedMemory) {
  const Case& c = GetParam();
  ScopedTempDir dir;
  const std::string movie = dir / "movie.mov";
  WriteCrafted(c.movie(), movie);
  std::vector<std::string> argv;
  if (std::string(c.program) == "web")
    argv = {OVIX_WEB_BINARY, movie, dir / "site"};
  else if (std::string(c.program) == "frames")
    argv = {OVIX_INSPECT_BINARY, "--frames", dir / "views", movie};
  else
    argv = {OVIX_INSPECT_BINARY, movie};
  std::map<std::string, std::string> env;
  if (c.memory) env["OVIX_MEMORY"] = c.memory;
  const RunResult run = ovix::test::Run(argv, ".", "", env);
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(c.words), std::string::npos) << run.out << run.err;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.maxRssKb, c.memoryMiB * 1024) << "peak resident memory, KiB";
#endif
  if (c.status != 0) {
    EXPECT_FALSE(Exists(dir / "site")) << "no page of a refused movie";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, HostileMovies,
    ::testing::Values(
        Case{"CountsThatLie", CountsThatLie, "inspect", 1,
             "says 4294967295 sample sizes, but its table holds 2", 400},
        Case{"OneSizeThatLies", OneSizeThatLies, "inspect", 1,
             "4294967295 samples of 1 byte cannot lie in a file of", 400},
        Case{"ManyTracks", ManyTracks, "inspect", 1, "is too short for a JPEG image", 400},
        Case{"ViewDurationZero4096", [] { return ViewDurationZero(4096, 4096); }, "inspect", 1,
             "viewDuration is 0", 400},
        Case{"ViewDurationZero4096", [] { return ViewDurationZero(4096, 4096); }, "frames", 2,
             "viewDuration is 0", 400},
        Case{"ViewDurationZero4096", [] { return ViewDurationZero(4096, 4096); }, "web", 1,
             "viewDuration is 0", 400},
        Case{"ViewDurationZeroWide", [] { return ViewDurationZero(0xFFFFFFFF, 1); }, "frames", 2,
             "viewDuration is 0", 400},
        Case{"ViewDurationZeroWide", [] { return ViewDurationZero(0xFFFFFFFF, 1); }, "web", 1,
             "viewDuration is 0", 400},
        Case{"SharedSamples", SharedSamples, "inspect", 0, "1000000 frames", 600},
        Case{"DeclaredHuge", DeclaredHuge, "inspect", 1,
             "the sample description declares 32768 x 32768 pixels, but frame 1's "
             "own JPEG header 8 x 8",
             400},
        Case{"DeclaredHuge", DeclaredHuge, "web", 0, "in width 8\n", 400},
        Case{"ViewsBeyondTheFrames", ViewsBeyondTheFrames, "web", 1,
             "10000000 columns x 1 row x 1 view state x 1 frame per view are far "
             "more views than the image track's 1 frame",
             400},
        Case{"HugeQtvrSample", HugeQtvrSample, "inspect", 1,
             "far more than a QT atom container of this track holds", 400},
        Case{"ManyDistinctSamples", ManyDistinctSamples, "inspect", 0,
             "the JPEG markers of the first 65536 distinct frames were checked; those of frame "
             "65537 and after were not",
             400},
        Case{"SmallRawFrames", SmallRawFrames, "inspect", 1,
             "frame 1 holds 8 bytes, fewer than the 48000000 that the declared 4000 x 4000 "
             "pixels of 24 bits need",
             400},
        // The decoder refuses a frame shorter than its size needs, never reads past it.
        Case{"SmallRawFrames", SmallRawFrames, "web", 1,
             "frame 1: libavcodec cannot decode a frame of the codec 'raw '", 500, "64M"},
        Case{"SmallRawFrames", SmallRawFrames, "frames", 2,
             "frame 1: libavcodec cannot decode a frame of the codec 'raw '", 500, "64M"},
        Case{"SmallSamplesOfHugeFrames", SmallSamplesOfHugeFrames, "web", 0,
             "15 frames encoded as JPEG", 500, "64M"},
        Case{"SmallSamplesOfHugeFrames", SmallSamplesOfHugeFrames, "frames", 0, "", 500, "64M"}));

// The million views of one JPEG: a file each, sharing a few inodes.
TEST(HostileMovies, ViewsOfOneSampleShareItsFile) {
  ScopedTempDir dir;
  const Crafted crafted = SharedSamples();
  WriteCrafted(crafted, dir / "movie.mov");
  const RunResult run =
      ovix::test::Run({OVIX_INSPECT_BINARY, "--frames", dir / "views", dir / "movie.mov"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.maxRssKb, 700 * 1024) << "peak resident memory, KiB";
#endif
  const std::vector<std::string> names = ListDir(dir / "views");
  ASSERT_EQ(names.size(), kSharedViews);
  std::set<ino_t> inodes;
  for (const std::string& name : {names.front(), names[names.size() / 2], names.back()}) {
    EXPECT_EQ(ReadFile(dir / "views/" + name), crafted.jpeg) << name;
  }
  for (const std::string& name : names) {
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "views/" + name).c_str(), &st), 0) << name;
    ASSERT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_LE(st.st_nlink, 65000u) << name;
    inodes.insert(st.st_ino);
  }
  // 65,000 names a file at most: 16 files hold the million names.
  EXPECT_EQ(inodes.size(), (kSharedViews + 64999) / 65000);
}

// A symbolic link where a view goes is replaced, never written through,
// and a second run into the same directory replaces the first one's files.
// ... and in the site, one picture file per size that every view names.
TEST(HostileMovies, ViewsOfOneSampleShareOneFrameOfTheSite) {
  ScopedTempDir dir;
  const Crafted crafted = SharedSamples();
  WriteCrafted(crafted, dir / "movie.mov");
  const RunResult run = ovix::test::Run({OVIX_WEB_BINARY, dir / "movie.mov", dir / "site"});
  ASSERT_EQ(run.status, 0) << run.err;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.maxRssKb, 700 * 1024) << "peak resident memory, KiB";
#endif
  std::vector<std::string> exports;
  for (const std::string& name : ListDir(dir / "site"))
    if (name.rfind("ovix-", 0) == 0 && name != "ovix-viewer.js") exports.push_back(name);
  ASSERT_EQ(exports.size(), 1u);
  const std::string folder = dir / "site/" + exports[0];
  std::size_t pictures = 0;
  for (const std::string& size : ListDir(folder)) {
    if (size == "settings.js") continue;
    const std::vector<std::string> files = ListDir(folder + "/" + size);
    ASSERT_EQ(files.size(), 1u) << "size " << size;
    EXPECT_EQ(ReadFile(folder + "/" + size + "/" + files[0]), crafted.jpeg);
    ++pictures;
  }
  EXPECT_EQ(pictures, 1u) << "an 8 x 8 frame comes in its own size alone";
}

TEST(HostileMovies, ALinkInTheFramesDirectoryIsReplacedNotFollowed) {
  ScopedTempDir dir;
  Crafted c;
  c.jpeg = SmallJpeg();
  c.object = {2, 1, 1};
  c.image = OneChunk(2, static_cast<std::uint32_t>(c.jpeg.size()), c.JpegOffset());
  c.image.samplesPerChunk = 1;
  c.image.chunks = {c.JpegOffset(), c.JpegOffset()};
  WriteCrafted(c, dir / "movie.mov");
  WriteFile(dir / "victim.txt", "mine");
  MakeDirs(dir / "views");
  ASSERT_EQ(::symlink("../victim.txt", (dir / "views/row0-column0.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("../victim.txt", (dir / "views/row0-column1.jpg").c_str()), 0);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const RunResult run =
        ovix::test::Run({OVIX_INSPECT_BINARY, "--frames", dir / "views", dir / "movie.mov"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "mine");
    EXPECT_EQ(ListDir(dir / "views"),
              (std::vector<std::string>{"row0-column0.jpg", "row0-column1.jpg"}));
    for (const char* name : {"views/row0-column0.jpg", "views/row0-column1.jpg"}) {
      struct stat st {};
      ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
      EXPECT_EQ(ReadFile(dir / name), c.jpeg) << name;
    }
  }
}

}  // namespace
}  // namespace ovix::test
