// The reader on movies laid out byte by byte in the tests: atom framing and
// its damage, sample tables in every form QuickTime allows (runs of chunks,
// one size for all, 64-bit offsets, several durations) and their faults, the
// checks of an object movie's frames, and where each view lies.

#include "movie/movie_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "movie/color_table.h"
#include "movie/object_checks.h"
#include "movie/sample_table.h"
#include "readers/object_fixtures.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

// Builds movies as strings of big-endian fields and nested atoms, and checks what the reader makes
// of them: the atom tree, the sample list, and the problems and notes with their paths and
// offsets. Box and FullBox frame a body, VideoMovie turns a set of Tables into a whole file, and
// Read passes the bytes to ReadMovie from memory. Other tests call single layers directly, such as
// the sample table, the QT atom tree, the frame checks or ViewMap, and some edit files that FFmpeg
// wrote. Offsets are compared exactly, so a change to a builder's layout moves the expected
// numbers too.
std::string U16(std::uint32_t v) { return BigEndian(v, 2); }
// Takes 64 bits so that string sizes and offsets can be passed without a cast; four bytes are
// written, so the value has to fit in 32 bits.
std::string U32(std::uint64_t v) { return BigEndian(v, 4); }

// An atom: 32-bit size, type, body.
std::string Box(const std::string& type, const std::string& body) {
  return U32(8 + body.size()) + type + body;
}
// The four zero bytes are version 0 and flags 0. Cases that need version 1 call Box and spell
// those bytes out themselves.
std::string FullBox(const std::string& type, const std::string& body) {
  return Box(type, std::string(4, '\0') + body);
}

// The caller owns the result. Tests that keep a reference to the description or to an atom first
// hold the pointer in a variable; those that write Read(...)->description copy it, because the
// reading dies at the end of that statement.
std::unique_ptr<MovieReading> Read(const std::string& bytes) {
  return ReadMovie(MemorySource(Bytes(bytes.begin(), bytes.end()), "test.mov"));
}

// Whether `list` holds a finding at `path` and `offset` whose message has `words`.
bool Has(const std::vector<Finding>& list, const std::string& path, std::uint64_t offset,
         const std::string& words) {
  for (const Finding& f : list)
    if (f.path == path && f.offset == offset && f.message.find(words) != std::string::npos)
      return true;
  return false;
}

// One line per finding. Besides explaining failures, this text is compared whole by the JpegFrames
// tests, so its format is part of their expectations.
std::string Listed(const std::vector<Finding>& list) {
  std::string s;
  for (const Finding& f : list)
    s += f.path + " @" + std::to_string(f.offset) + ": " + f.message + "\n";
  return s;
}

// The atom after it therefore starts at offset 20 and that atom's first child at 28, which is
// where the offsets in the cases below come from.
const std::string kFtyp = Box("ftyp", "qt  " + U32(0x200) + "qt  ");  // 20 bytes

// --- Atom framing -----------------------------------------------------------

struct FramingCase {
  // One damaged file and the one finding it must produce. The name also becomes part of the test's
  // name, so it has to be made of letters and digits.
  const char* name;
  std::string file;
  bool problem;  // else a note
  const char* path;
  std::uint64_t offset;
  const char* words;
};

// Found by GoogleTest through argument-dependent lookup; without it a failure would print the raw
// bytes of the case.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, NamesThePlaceAndReadsNothingOutsideTheFile) {
  const FramingCase& c = GetParam();
  const auto movie = Read(c.file);
  const ObjectDescription& d = movie->description;
  // The leading 'ftyp' is whole in these cases, so damage further on must not turn the file into
  // something that is no movie.
  EXPECT_NE(d.kind, MovieKind::NotQuickTime);
  EXPECT_TRUE(Has(c.problem ? d.problems : d.notes, c.path, c.offset, c.words))
      << "problems:\n"
      << Listed(d.problems) << "notes:\n"
      << Listed(d.notes);
  // Every atom lies within its parent and the file.
  std::vector<std::pair<const FileAtom*, std::uint64_t>> stack;
  // Each entry pairs an atom with the end it may not pass: the file's size at the top, the
  // parent's end below. An explicit stack walks the tree, and the pointers stay good because
  // `movie` owns the atoms and nothing changes them.
  for (const FileAtom& a : movie->atoms.top) stack.push_back({&a, c.file.size()});
  while (!stack.empty()) {
    const auto [atom, end] = stack.back();
    stack.pop_back();
    // Declared sizes may lie, so this holds only if the reader cuts them to the room there is: an
    // 'mdat' that claims 1000 bytes with 18 left has to end at the end of the file.
    EXPECT_LE(atom->End(), end) << atom->path;
    EXPECT_GE(atom->size, atom->headerSize) << atom->path;
    for (const FileAtom& child : atom->children) stack.push_back({&child, atom->End()});
  }
}

// Builds from the inside out: an empty 'free' atom wrapped in `depth` 'udta' atoms, each adding an
// 8-byte header in front.
std::string Nested(int depth) {
  std::string atom = Box("free", "");
  for (int i = 0; i < depth; ++i) atom = Box("udta", atom);
  return atom;
}

// The numbers follow from the layout. In ChildPastItsParent 'moov' spans 20 to 36, so its child at
// 28 has 8 bytes to lie in. FileCutShort leaves an 8-byte header and 10 bytes, 18 in all. In
// NestedTooDeep each level starts 8 bytes after the one around it, and the finding names the 24th,
// 'moov' and 23 'udta', at 20 + 8 * 23 = 204.
INSTANTIATE_TEST_SUITE_P(
    Atoms, Framing,
    ::testing::Values(
        FramingCase{"SizeBelowTheHeader", kFtyp + U32(4) + "moov" + std::string(8, '\0'), true,
                    "moov", 20, "size 4 is below the 8-byte header"},
        FramingCase{"ChildPastItsParent", kFtyp + U32(16) + "moov" + U32(100) + "mvhd", true,
                    "moov/mvhd", 28,
                    "size 100 runs past the end of its parent 'moov', which holds 8 more bytes"},
        FramingCase{"FileCutShort", kFtyp + U32(1000) + "mdat" + std::string(10, 'x'), true, "mdat",
                    20, "the file is cut short, 18 of its bytes are there"},
        FramingCase{"LargeSizeCutShort", kFtyp + U32(1) + "mdat" + BigEndian(1ull << 40, 8), true,
                    "mdat", 20, "size 1099511627776 runs past the end of the file"},
        FramingCase{"SizeZeroRunsToTheEnd", kFtyp + U32(0) + "mdat" + "abc", false, "mdat", 20,
                    "size 0: the atom runs to the end of the file (11 bytes)"},
        FramingCase{"StrayBytesAtTheEnd", kFtyp + "\x01\x02\x03", true, "the file", 20,
                    "3 bytes after the last atom are too few for an atom header"},
        FramingCase{"OneStrayByteAtTheEnd", kFtyp + "\x01", true, "the file", 20,
                    "1 byte after the last atom is too few for an atom header"},
        FramingCase{"NestedTooDeep", kFtyp + Box("moov", Nested(40)), true,
                    "moov/udta/udta/udta/udta/udta/udta/udta/udta/udta/udta/udta/udta/udta/udta/"
                    "udta/udta/udta/udta/"
                    "udta/udta/udta/udta/udta",
                    20 + 8 * 23, "nested deeper than 24 levels"},
        FramingCase{"NoMovieAtom", kFtyp + Box("mdat", "abc"), true, "the file", 0,
                    "no movie atom 'moov'"}));

// Header atoms whose bodies end before the fields the reader takes from them.
INSTANTIATE_TEST_SUITE_P(
    ShortHeaders, Framing,
    ::testing::Values(
        FramingCase{"MovieHeader", kFtyp + Box("moov", FullBox("mvhd", U32(0) + U32(0))), true,
                    "moov/mvhd", 28, "too short for its time scale and duration"},
        // Version 1: 64-bit times, then the time scale and a 64-bit duration cut short.
        FramingCase{
            "MovieHeaderOfVersion1",
            kFtyp + Box("moov", Box("mvhd", "\x01" + std::string(19, '\0') + U32(600) + U32(0))),
            true, "moov/mvhd", 28, "too short for its time scale and duration"},
        FramingCase{"TrackHeader",
                    kFtyp + Box("moov", Box("trak", FullBox("tkhd", U32(0) + U32(0)))), true,
                    "moov/trak/tkhd", 36, "too short for its track ID"},
        FramingCase{"MediaHeader",
                    kFtyp + Box("moov", Box("trak", Box("mdia", FullBox("mdhd", U32(0) + U32(0) +
                                                                                    U32(600))))),
                    true, "moov/trak/mdia/mdhd", 44, "too short for its time scale and duration"},
        FramingCase{"MediaHandler",
                    kFtyp + Box("moov", Box("trak", Box("mdia", FullBox("hdlr", "mhlr")))), true,
                    "moov/trak/mdia/hdlr", 44, "too short for its component subtype"},
        FramingCase{"ControllerType", kFtyp + Box("moov", Box("udta", Box("ctyp", "st"))), true,
                    "moov/udta/ctyp", 36, "too short for its controller type"}));

TEST(AtomFraming, A64BitSizeBringsA16ByteHeader) {
  // A 32-bit size of 1 says that the real size follows the type in 8 bytes. Here it is 20: a
  // 16-byte header and the 4 bytes "abcd", so the body starts at 20 + 16 = 36 and the next atom at
  // 40.
  const auto movie = Read(kFtyp + U32(1) + "mdat" + BigEndian(20, 8) + "abcd" + Box("free", ""));
  ASSERT_EQ(movie->atoms.top.size(), 3u);
  const FileAtom& mdat = movie->atoms.top[1];
  EXPECT_EQ(mdat.headerSize, 16u);
  EXPECT_EQ(mdat.size, 20u);
  EXPECT_EQ(mdat.BodyOffset(), 36u);
  EXPECT_EQ(movie->atoms.top[2].offset, 40u);
  EXPECT_EQ(movie->atoms.top[2].path, "free");
}

TEST(AtomFraming, BytesThatAreNoAtomsAreNotQuickTime) {
  // The JPEG header contains zero bytes, so its length is given; as a plain literal the string
  // would stop at the first of them. The empty file belongs to the same group.
  for (const std::string& bytes :
       {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16),
        std::string("Hello, this is a text file.\n"), std::string()}) {
    const ObjectDescription d = Read(bytes)->description;
    EXPECT_EQ(d.kind, MovieKind::NotQuickTime) << bytes;
    // One problem and no more: findings about missing atoms would say nothing useful of a file
    // that is no movie at all.
    ASSERT_EQ(d.problems.size(), 1u);
    EXPECT_EQ(d.problems[0].offset, 0u);
  }
}

TEST(AtomFraming, AnAtomCountBeyondTheBoundStopsTheWalk) {
  std::string many;
  // Ten atoms more than the bound. 'ftyp' counts as one, so the first atom too many comes after
  // kMaxAtoms - 1 empty ones of 8 bytes each; with a bound of 200000 that is offset 20 + 8 *
  // 199999 = 1600012.
  for (std::size_t i = 0; i < kMaxAtoms + 10; ++i) many += Box("free", "");
  const auto movie = Read(kFtyp + many);
  EXPECT_TRUE(Has(movie->description.problems, "the file", 20 + 8 * (kMaxAtoms - 1),
                  "more than 200000 atoms"))
      << Listed(movie->description.problems);
  EXPECT_EQ(movie->atoms.top.size(), kMaxAtoms) << "ftyp and the atoms up to the bound";
}

// --- Sample tables ------------------------------------------------------------

// A movie of one video track: ftyp, mdat holding `payload` bytes at offset
// 28, then moov. The tables are given as their atoms' bodies. The frames are
// uncompressed, declared no larger than the samples hold: rows of `width`
// pixels at `depth` bits, padded to an even byte count.
struct Tables {
  // These strings start right after the version and flags, which MovieAtom adds through FullBox:
  // at the entry count, or for 'stsz' at the common sample size. The edit list below is given as a
  // whole atom instead, because its tests vary the version.
  std::string stts, stsc, stsz, chunkOffsets;
  std::string ctts;  // its entries, or no 'ctts' at all
  bool co64 = false;
  std::size_t payload = 400;
  std::string userData;  // atoms of the movie's 'udta'
  std::string elst;      // the whole 'elst' atom of the track's 'edts', or none
  std::uint16_t width = 2, height = 1, depth = 24;  // 6 bytes a frame
};

// A sample description entry for uncompressed video. After the 16 bytes of size, type, reserved
// bytes and data reference index come 70 bytes of video fields, so the entry is 86 bytes long.
std::string VideoEntry(const Tables& t) {
  std::string v;
  v += U16(0) + U16(0) + "appl" + U32(0) + U32(0);  // version, revision, vendor, qualities
  v += U16(t.width) + U16(t.height);
  v += U32(72 << 16) + U32(72 << 16) + U32(0) + U16(1);
  // std::string(1, 4) is a single byte of value 4, the count of the name "test". With 27 zeros
  // after it the field fills its fixed 32 bytes.
  v += std::string(1, 4) + "test" + std::string(27, '\0');  // compressor name
  // 0xFFFF is -1 as a color table ID, which means that no table follows in the entry; an ID of 0
  // would announce one.
  v += U16(t.depth) + U16(0xFFFF);                          // depth, color table
  return U32(16 + v.size()) + "raw " + std::string(6, '\0') + U16(1) + v;
}

std::string MovieAtom(const Tables& t) {
  const std::string stbl =
      Box("stbl", FullBox("stsd", U32(1) + VideoEntry(t)) + FullBox("stts", t.stts) +
                      FullBox("stsc", t.stsc) + FullBox("stsz", t.stsz) +
                      FullBox(t.co64 ? "co64" : "stco", t.chunkOffsets) +
                      (t.ctts.empty() ? "" : FullBox("ctts", t.ctts)));
  // The duration in 'mdhd' is left at 0. The image durations that the tests expect can therefore
  // come only from the sample tables.
  const std::string mdia =
      Box("mdia",
          FullBox("mdhd", U32(0) + U32(0) + U32(600) + U32(0) + U32(0)) +
              FullBox("hdlr", "mhlr" + std::string("vide") + std::string(12, '\0') + "\x05video") +
              Box("minf", stbl));
  // The 68 zeros bring the track header to the 84 bytes of version 0, and the 80 in 'mvhd' below
  // bring that one to 100. Only the track ID, time scale and duration are spelled out.
  const std::string trak =
      Box("trak", FullBox("tkhd", U32(0) + U32(0) + U32(1) + std::string(68, '\0')) +
                      (t.elst.empty() ? "" : Box("edts", t.elst)) + mdia);
  return Box("moov", FullBox("mvhd", U32(0) + U32(0) + U32(600) + U32(0) + std::string(80, '\0')) +
                         trak + (t.userData.empty() ? "" : Box("udta", t.userData)));
}

// The media data comes before 'moov', so chunk offsets do not depend on how long the tables are,
// and a test can write them down before the tables exist.
std::string VideoMovie(const Tables& t) {
  return kFtyp + Box("mdat", std::string(t.payload, 'p')) + MovieAtom(t);
}

// 20 bytes of 'ftyp' and the 8-byte header of 'mdat'.
constexpr std::uint64_t kPayload = 28;
const std::string kStbl = "moov/trak/mdia/minf/stbl";

struct Expected {
  std::uint64_t offset;
  std::uint32_t size, time, duration;
};

TEST(SampleTables, RunsOfChunksSizesAndDurationsPlaceEverySample) {
  Tables t;
  // Chunks 1 and 2 hold two samples each, chunk 3 one.
  t.stsc = U32(2) + U32(1) + U32(2) + U32(1) + U32(3) + U32(1) + U32(1);
  // A common size of 0, then the count and five sizes. They are all different, so a sample placed
  // with its neighbour's size ends up at a wrong offset.
  t.stsz = U32(0) + U32(5) + U32(10) + U32(20) + U32(30) + U32(40) + U32(50);
  t.chunkOffsets = U32(3) + U32(kPayload) + U32(kPayload + 100) + U32(kPayload + 300);
  // Runs of count and duration: three samples of 10 and two of 25, together 80.
  t.stts = U32(2) + U32(3) + U32(10) + U32(2) + U32(25);
  // Three pixels at 24 bits. The reader compares frame sizes with the declared picture, and a
  // larger one would add problems to a test that expects none.
  t.width = 3;  // rows of 9 bytes and one of padding: the 10 of the smallest sample
  const auto movie = Read(VideoMovie(t));
  const ObjectDescription& d = movie->description;
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  ASSERT_TRUE(d.hasImageTrack);
  EXPECT_EQ(d.image.codec, FourCC("raw "));
  EXPECT_EQ(d.image.width, 3);
  EXPECT_EQ(d.image.height, 1);
  EXPECT_EQ(d.image.depth, 24);
  EXPECT_EQ(d.image.timeScale, 600u);
  EXPECT_EQ(d.image.duration, 80u);
  // The fourth sample shows the tables working together: it is the second in chunk 2, so it lies
  // 30 bytes, the size of the sample before it, past 128, and its time is the 3 * 10 of the first
  // duration run. The change of duration falls inside that chunk, so the runs of the two tables do
  // not line up.
  const std::vector<Expected> expected = {{kPayload, 10, 0, 10},
                                          {kPayload + 10, 20, 10, 10},
                                          {kPayload + 100, 30, 20, 10},
                                          {kPayload + 130, 40, 30, 25},
                                          {kPayload + 300, 50, 55, 25}};
  ASSERT_EQ(d.image.samples.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const FrameSample& s = d.image.samples[i];
    EXPECT_EQ(s.offset, expected[i].offset) << "sample " << i;
    EXPECT_EQ(s.size, expected[i].size) << "sample " << i;
    EXPECT_EQ(s.time, expected[i].time) << "sample " << i;
    EXPECT_EQ(s.duration, expected[i].duration) << "sample " << i;
    // The movie has no sync sample table, and without one the format makes each sample a sync
    // sample.
    EXPECT_TRUE(s.sync);
  }
}

TEST(SampleTables, OneSizeForAllAnd64BitChunkOffsets) {
  Tables t;
  t.stsc = U32(1) + U32(1) + U32(3) + U32(1);
  t.stsz = U32(48) + U32(6);
  t.co64 = true;
  t.chunkOffsets = U32(2) + BigEndian(kPayload, 8) + BigEndian(kPayload + 200, 8);
  t.stts = U32(1) + U32(6) + U32(1);
  const ObjectDescription d = Read(VideoMovie(t))->description;
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  ASSERT_EQ(d.image.samples.size(), 6u);
  // Third sample of the first chunk: two samples of 48 bytes lie before it. The fourth starts the
  // second chunk, 200 bytes into the payload, and the sixth is again 96 bytes after its chunk's
  // start.
  EXPECT_EQ(d.image.samples[2].offset, kPayload + 96);
  EXPECT_EQ(d.image.samples[3].offset, kPayload + 200);
  EXPECT_EQ(d.image.samples[5].offset, kPayload + 296);
  EXPECT_EQ(d.image.samples[5].size, 48u);
}

TEST(SampleTables, CompositionOffsetsAreReadSignedRunByRun) {
  Tables t;
  t.stsc = U32(1) + U32(1) + U32(6) + U32(1);
  t.stsz = U32(10) + U32(6);
  t.chunkOffsets = U32(1) + U32(kPayload);
  t.stts = U32(1) + U32(6) + U32(600);
  // Runs of 1, 2 and 3 samples: 1200, 0 and -600 (stored as 0xFFFFFDA8).
  t.ctts = U32(3) + U32(1) + U32(1200) + U32(2) + U32(0) + U32(3) + U32(0xFFFFFDA8);
  ObjectDescription d = Read(VideoMovie(t))->description;
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  std::vector<std::int32_t> offsets;
  for (const FrameSample& s : d.image.samples) offsets.push_back(s.compositionOffset);
  EXPECT_EQ(offsets, (std::vector<std::int32_t>{1200, 0, 0, -600, -600, -600}));

  // Runs that cover 4 of the 6 samples; the rest show at their decode time.
  t.ctts = U32(1) + U32(4) + U32(600);
  // Both readings use the same tables but for 'ctts', so the one problem comes from there. The
  // sample list must stay complete: a short table costs the offsets it lacks, not the samples.
  d = Read(VideoMovie(t))->description;
  ASSERT_EQ(d.problems.size(), 1u) << Listed(d.problems);
  EXPECT_EQ(d.problems[0].path, kStbl + "/ctts");
  EXPECT_EQ(d.problems[0].message, "gives composition offsets to 4 samples, but the track has 6");
  ASSERT_EQ(d.image.samples.size(), 6u);
  EXPECT_EQ(d.image.samples[3].compositionOffset, 600);
  EXPECT_EQ(d.image.samples[4].compositionOffset, 0);
}

// An MPEG-4 descriptor (ISO/IEC 14496-1): its tag, its length in `width`
// bytes of 7 bits each (high bit set on all but the last), its body.
std::string Descriptor(char tag, const std::string& body, int width = 1) {
  // Seven bits per byte, highest first. A body of 60 bytes gives the length 3C in one byte and 80
  // 80 80 3C in four. One byte reaches to 127, which the bodies built here do not exceed.
  std::string d(1, tag);
  for (int i = width - 1; i >= 0; --i)
    d += static_cast<char>(((body.size() >> (7 * i)) & 0x7F) | (i > 0 ? 0x80 : 0));
  return d + body;
}

// The body of an 'esds' atom of MPEG-4 Part 2 video whose decoder-specific info is
// `info`: ES_ID 1 with `esFlags` and what they bring, then the decoder
// config (object type 0x20, visual stream 0x11, no buffer or bit rates),
// then the sync-layer config.
std::string EsdsBody(const std::string& info, int width = 1, char esFlags = 0,
                     const std::string& esOptional = "") {
  // 13 fixed bytes of the decoder config come before the nested descriptor: object type, stream
  // type, then 3 bytes of buffer size and two 4-byte bit rates. The explicit length keeps string
  // operations away from any zero byte.
  const std::string config = std::string("\x20\x11", 2) + std::string(11, '\0');
  // The flags decide what stands between them and the first nested descriptor: 0x40 brings a
  // counted URL such as "\3url", while 0xA0 combines two flags of two bytes each, "abcd". A reader
  // that did not skip these would take them for a descriptor's tag.
  const std::string es = std::string("\0\1", 2) + esFlags + esOptional +
                         Descriptor(4, config + Descriptor(5, info, width), width) +
                         Descriptor(6, "\2", width);
  return std::string(4, '\0') + Descriptor(3, es, width);
}

TEST(SampleTables, TheCodecConfigurationIsTheBodyOfItsExtensionAtom) {
  // Filled with ones, not zeros, because a color table ID of 0 would mean that a color table
  // follows, and the first extension atom would be read as part of it.
  const std::string fields(kVideoFieldsSize, '\1');
  // Most of the empty results are damage: an atom of size 20 with 11 bytes there, a size of 4 that
  // would not move the walk forward, fields cut to 60 bytes. An empty configuration also stands
  // for a missing one, so the empty 'glbl' and the entry without atoms give the same answer.
  const struct {
    std::string rest;  // the description entry after its header
    std::string config;
    const char* label;
  } cases[] = {
      {fields, "", "no extension atoms"},
      {fields + Box("avcC", "abc"), "abc", "an 'avcC' atom"},
      {fields + Box("colr", "nclc") + Box("hvcC", "xy"), "xy", "an 'hvcC' after another atom"},
      {fields + Box("glbl", ""), "", "an empty 'glbl'"},
      {fields + U32(20) + "avcC" + "abc", "", "an 'avcC' that runs past the entry"},
      {fields + U32(4) + "avcC" + Box("avcC", "abc"), "", "a size below the header stops the walk"},
      {fields.substr(0, 60) + Box("avcC", "abc"), "", "video fields cut short"},
      // 'mp4v': the decoder-specific info inside 'esds'.
      {fields + Box("esds", EsdsBody("VOL")), "VOL", "an 'esds' with one-byte lengths"},
      {fields + Box("pasp", "11") + Box("esds", EsdsBody("VOL", 4)), "VOL",
       "four-byte lengths, as FFmpeg writes"},
      {fields + Box("esds", EsdsBody("VOL", 1, '\x40', "\3url")), "VOL",
       "an ES descriptor with a URL"},
      {fields + Box("esds", EsdsBody("VOL", 1, '\xA0', "abcd")), "VOL",
       "with the ids it depends on"},
      {fields + Box("esds", EsdsBody("VOL").substr(0, 20)), "", "an 'esds' cut short"},
      {fields + Box("esds", std::string(4, '\0') + Descriptor(3, std::string("\0\1\0", 3))), "",
       "an ES descriptor without a decoder config"},
      {fields + Box("esds", std::string(4, '\0') + "\x03\x7F" + std::string("\0\1\0", 3)), "",
       "a descriptor longer than the atom"},
  };
  for (const auto& c : cases) {
    const Bytes config = ReadVideoExtensions(Bytes(c.rest.begin(), c.rest.end())).config;
    EXPECT_EQ(std::string(config.begin(), config.end()), c.config) << c.label;
  }
}

TEST(SampleTables, TheMpeg4ObjectTypeAndTheColourTableAreRead) {
  // The video fields, depth 8 and color table ID 0, then a table of three
  // colours (seed, flags, last index; value and 16-bit channels each), then
  // an 'esds' of MJPEG (object type 0x6C) without decoder-specific info.
  std::string fields(kVideoFieldsSize - 4, '\1');
  fields += U16(8) + U16(0);
  // An 8-byte head and three entries of 8 bytes make 32. The head stores the last index, 2, not
  // the count of 3.
  const std::string table = U32(0) + U16(0x8000) + U16(2) + U16(0) + U16(0xFFFF) + U16(0) + U16(0) +
                            U16(1) + U16(0) + U16(0x80FF) + U16(0) + U16(2) + U16(0x1234) +
                            U16(0x5678) + U16(0x9ABC);
  const std::string esds =
      std::string(4, '\0') +
      Descriptor(3, std::string("\0\1\0", 3) +
                        Descriptor(4, std::string("\x6C\x11", 2) + std::string(11, '\0')));
  const std::string rest = fields + table + Box("esds", esds);
  const VideoExtensions e = ReadVideoExtensions(Bytes(rest.begin(), rest.end()));
  // The type is found only if the reader passes over the 32 bytes of the color table first, since
  // the atoms start behind it.
  EXPECT_EQ(e.objectType, 0x6C);
  EXPECT_TRUE(e.config.empty());
  const std::vector<Color> colors = ColorTable(
      8, 0, ByteReader(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()));
  // Each 16-bit channel keeps its high byte: 0x80FF becomes 80, and 0x1234, 0x5678, 0x9ABC become
  // 12 56 9A. Rounding would have turned 80FF into 81. The top byte is full opacity.
  EXPECT_EQ(colors, (std::vector<Color>{0xFFFF0000, 0xFF008000, 0xFF12569A}));
  // 20 bytes hold the head and one and a half entries. A damaged table gives no colors at all, not
  // the ones that were whole.
  EXPECT_TRUE(
      ColorTable(8, 0, ByteReader(reinterpret_cast<const std::uint8_t*>(table.data()), 20)).empty())
      << "a table cut short";
}

TEST(SampleTables, DepthsOfIndexedPixelsHaveAppleDefaultTablesAndGreyRamps) {
  // With ID -1 and a reader that holds no bytes, the colors can depend on nothing but the depth.
  const ByteReader none(nullptr, 0);
  struct Case {
    std::uint16_t depth;
    std::size_t colors;
    std::vector<std::pair<std::size_t, Color>> some;  // index, colour
  };
  // Depths above 32 are grey: 34 is 32 + 2 bits, so 4 shades, and 40 gives 256 from white down to
  // black. At depth 8 the color cube takes indices 0 to 214, its black left out; red starts at
  // 215, green at 225 and grey at 245, with black last at 255. Depths 16, 24 and 32 store colors
  // directly and have no table.
  for (const Case& c :
       std::vector<Case>{{1, 2, {{0, 0xFFFFFFFF}, {1, 0xFF000000}}},
                         {2, 4, {{1, 0xFFACACAC}, {2, 0xFF555555}}},
                         {4, 16, {{1, 0xFFFCF305}, {8, 0xFF1FB714}, {15, 0xFF000000}}},
                         // The cube runs from white, blue the fastest; the ramps follow it.
                         {8,
                          256,
                          {{0, 0xFFFFFFFF},
                           {1, 0xFFFFFFCC},
                           {6, 0xFFFFCCFF},
                           {214, 0xFF000033},
                           {215, 0xFFEE0000},
                           {225, 0xFF00EE00},
                           {245, 0xFFEEEEEE},
                           {254, 0xFF111111},
                           {255, 0xFF000000}}},
                         {33, 2, {{0, 0xFFFFFFFF}, {1, 0xFF000000}}},
                         {34, 4, {{1, 0xFFAAAAAA}, {2, 0xFF555555}, {3, 0xFF000000}}},
                         {36, 16, {{1, 0xFFEEEEEE}, {15, 0xFF000000}}},
                         {40, 256, {{0, 0xFFFFFFFF}, {1, 0xFFFEFEFE}, {255, 0xFF000000}}},
                         {16, 0, {}},
                         {24, 0, {}},
                         {32, 0, {}}}) {
    const std::vector<Color> table = ColorTable(c.depth, -1, none);
    // Must stop the test when it fails, because the loop after it indexes the table without
    // checking bounds.
    ASSERT_EQ(table.size(), c.colors) << "depth " << c.depth;
    for (const auto& [index, color] : c.some)
      EXPECT_EQ(table[index], color) << "depth " << c.depth << ", colour " << index;
  }
}

TEST(SampleTables, AFileLargerThan4GiBIsReadByOffsetNotWhole) {
  // 'mdat' with a 64-bit size holds 5 GiB of nothing (a hole in a sparse
  // file); the movie atom follows it, its 64-bit chunk offsets past 4 GiB.
  constexpr std::uint64_t kMedia = 5ull << 30;
  // File offset of the first sample: 20 bytes of 'ftyp', the 16-byte header of the large atom,
  // then 4 GiB and 12345 bytes into its body. Cut to 32 bits it would point near the start of the
  // file, so a lost high word shows.
  constexpr std::uint64_t kFirst = 20 + 16 + (4ull << 30) + 12345;
  Tables t;
  t.stsc = U32(1) + U32(1) + U32(2) + U32(1);
  t.stsz = U32(1000) + U32(4);
  t.co64 = true;
  t.chunkOffsets = U32(2) + BigEndian(kFirst, 8) + BigEndian(kFirst + 500000000, 8);
  t.stts = U32(1) + U32(4) + U32(1);
  // The size counts its own 16-byte header, so the next atom begins at 20 + 16 + kMedia, which is
  // head.size() + kMedia.
  const std::string head = kFtyp + U32(1) + "mdat" + BigEndian(16 + kMedia, 8);
  const std::string moov = MovieAtom(t);
  ScopedTempDir dir;
  const std::string path = dir / "large.mov";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  // Writing past the end leaves a gap that reads as zeros and, where the file system supports
  // holes, takes no disk space. The test relies on that to avoid writing 5 GiB.
  ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), static_cast<off_t>(head.size() + kMedia)),
            static_cast<ssize_t>(moov.size()));
  ::close(fd);

  ObjectDescription d;
  std::string err;
  ASSERT_TRUE(DescribeMovieFile(path, &d, &err)) << err;
  EXPECT_EQ(d.fileSize, head.size() + kMedia + moov.size());
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  ASSERT_EQ(d.image.samples.size(), 4u);
  EXPECT_EQ(d.image.samples[1].offset, kFirst + 1000);
  // Second sample of the second chunk: 500000000 bytes to the chunk and 1000 for the sample before
  // it.
  EXPECT_EQ(d.image.samples[3].offset, kFirst + 500001000);
}

// A movie with one bad table, and the finding expected of it. The offset is not listed, because
// the test looks it up in the atom tree.
struct TableFault {
  const char* name;
  Tables tables;
  const char* path;  // under kStbl
  const char* words;
};

void PrintTo(const TableFault& c, std::ostream* os) { *os << c.name; }

class SampleTableFaults : public ::testing::TestWithParam<TableFault> {};

TEST_P(SampleTableFaults, AreProblemsOfTheirTable) {
  const TableFault& c = GetParam();
  const auto movie = Read(VideoMovie(c.tables));
  const std::string path = kStbl + "/" + c.path;
  const FileAtom* atom = movie->atoms.Find(path);
  ASSERT_NE(atom, nullptr) << path;
  // The finding must carry the table's own offset, so that the message leads to the faulty atom
  // and not to the sample table around it.
  EXPECT_TRUE(Has(movie->description.problems, path, atom->offset, c.words))
      << Listed(movie->description.problems);
  // A huge count or size must not leak into the samples: the largest size a case really lists is
  // 100000, well under this 1 MiB, while 0xFFFFFFFF is far above it.
  for (const FrameSample& s : movie->description.image.samples) EXPECT_LE(s.size, 1u << 20);
}

// Sound tables for the cases to spoil: four samples of 10 bytes, two each in chunks at 28 and 128,
// one tick apiece. Other tests start from it too, so new values here change their expectations.
Tables Good() {
  Tables t;
  t.stsc = U32(1) + U32(1) + U32(2) + U32(1);
  t.stsz = U32(0) + U32(4) + U32(10) + U32(10) + U32(10) + U32(10);
  t.chunkOffsets = U32(2) + U32(kPayload) + U32(kPayload + 100);
  t.stts = U32(1) + U32(4) + U32(1);
  return t;
}

// Takes the set by value and replaces the one table that `table` points to. The others stay sound,
// so a finding can be traced to a single change.
Tables With(Tables t, std::string Tables::*table, std::string body) {
  t.*table = std::move(body);
  return t;
}

// The counts are worked out from Good: one sample per chunk places 2 of 4, and 0xFFFFFFFF per
// chunk places 8589934590 in two, a sum that needs 64 bits. The chunk count 0x40000000 is picked
// with care as well, since times 4 bytes it is 2^32, which would be 0 in 32-bit arithmetic and
// pass a naive check against the atom's size.
INSTANTIATE_TEST_SUITE_P(
    Faults, SampleTableFaults,
    ::testing::Values(
        TableFault{"ChunksHoldFewerSamplesThanSizes",
                   With(Good(), &Tables::stsc, U32(1) + U32(1) + U32(1) + U32(1)), "stsc",
                   "places 2 samples in 2 chunks, but 'stsz' lists 4"},
        TableFault{"DurationsForTooManySamples",
                   With(Good(), &Tables::stts, U32(1) + U32(9) + U32(1)), "stts",
                   "gives durations to 9 samples, but 'stsz' lists 4"},
        TableFault{"SampleOutsideTheFile",
                   With(Good(), &Tables::chunkOffsets, U32(2) + U32(kPayload) + U32(100000)),
                   "stco", "2 samples lie past the end of the file"},
        TableFault{"OneSampleOutsideTheFile",
                   With(Good(), &Tables::stsz,
                        U32(0) + U32(4) + U32(10) + U32(10) + U32(10) + U32(100000)),
                   "stco", "1 sample lies past the end of the file"},
        TableFault{
            "ChunksOutOfOrder",
            With(Good(), &Tables::chunkOffsets, U32(2) + U32(kPayload + 100) + U32(kPayload)),
            "stco", "chunk 2 at offset 28 lies before chunk 1 at 128"},
        TableFault{"FirstRunNotAtChunkOne",
                   With(Good(), &Tables::stsc, U32(1) + U32(2) + U32(2) + U32(1)), "stsc",
                   "entry 1 starts at chunk 2, not at chunk 1"},
        TableFault{"RunNamesAMissingDescription",
                   With(Good(), &Tables::stsc, U32(1) + U32(1) + U32(2) + U32(2)), "stsc",
                   "names sample description 2 of 1"},
        // Counts far beyond the bytes that hold them: nothing that size is allocated.
        TableFault{"HugeSizeCount", With(Good(), &Tables::stsz, U32(0) + U32(0xFFFFFFFF) + U32(10)),
                   "stsz", "says 4294967295 sample sizes, but its table holds 1"},
        TableFault{"HugeUniformCount", With(Good(), &Tables::stsz, U32(7) + U32(0xFFFFFFFF)),
                   "stsz", "4294967295 samples of 7 bytes cannot lie in a file of"},
        TableFault{"HugeChunkCount",
                   With(Good(), &Tables::chunkOffsets, U32(0x40000000) + U32(kPayload)), "stco",
                   "says 1073741824 entries, but its 4 bytes hold 1"},
        TableFault{"HugeSamplesPerChunk",
                   With(Good(), &Tables::stsc, U32(1) + U32(1) + U32(0xFFFFFFFF) + U32(1)), "stsc",
                   "places 8589934590 samples in 2 chunks"}));

// What the tracks of one movie keep of their samples is bounded: a track
// past the budget has no samples and says why, and the budget shrinks by
// what a track keeps, in proportion to its stored entries alone.
TEST(SampleTables, KeepNoMoreThanTheMoviesBudget) {
  const std::string bytes = VideoMovie(Good());
  const MemorySource source(Bytes(bytes.begin(), bytes.end()), "test.mov");
  // Shared by the calls below and only added to, so the check for no problems has to come before
  // the reading that is meant to fail.
  Findings findings;
  const AtomTree tree = ReadAtomTree(source, &findings);
  const FileAtom* stbl = tree.Find(kStbl);
  ASSERT_NE(stbl, nullptr);

  std::uint64_t budget = kSampleTableBudget;
  const SampleTable whole = ReadSampleTable(source, *stbl, &findings, &budget);
  EXPECT_EQ(findings.problems.size(), 0u) << Listed(findings.problems);
  ASSERT_EQ(whole.samples.size(), 4u);
  // ReadSampleTable lowers the budget it is given. The difference must equal what the sample list
  // itself says it keeps, or the two accounts would drift apart over several tracks.
  const std::uint64_t kept = kSampleTableBudget - budget;
  EXPECT_EQ(kept, whole.samples.KeptBytes());
  EXPECT_LT(kept, 1024u);

  // One byte short of what the same table just needed, so this tries the exact edge of the budget.
  budget = kept - 1;
  const SampleTable refused = ReadSampleTable(source, *stbl, &findings, &budget);
  EXPECT_TRUE(refused.samples.empty());
  // A refused track takes nothing from the budget, so a smaller track after it can still be read.
  EXPECT_EQ(budget, kept - 1);
  EXPECT_TRUE(Has(findings.problems, kStbl, stbl->offset,
                  "bytes a reader keeps for one movie; the 4 samples of this track are not read"))
      << Listed(findings.problems);
}

TEST(SampleTables, OneSizeForAllKeepsNothingPerSample) {
  // 2^24 samples of two bytes (one grey pixel and its row's padding) in one
  // chunk, in a file that holds them.
  Tables t;
  // 2 << 24 is 33554432 bytes, enough for 16777216 samples of two. The payload has to exist,
  // because a count that cannot fit in the file is itself a problem.
  t.payload = 2u << 24;
  t.width = 1;
  t.depth = 40;
  t.stsc = U32(1) + U32(1) + U32(1 << 24) + U32(1);
  t.stsz = U32(2) + U32(1 << 24);
  t.chunkOffsets = U32(1) + U32(kPayload);
  t.stts = U32(1) + U32(1 << 24) + U32(1);
  const auto movie = Read(VideoMovie(t));
  const SampleList& samples = movie->description.image.samples;
  EXPECT_EQ(movie->description.problems.size(), 0u) << Listed(movie->description.problems);
  ASSERT_EQ(samples.size(), 1u << 24);
  // 16777216 samples in under 1 KiB: with one size, one chunk and one duration, a sample's place
  // can be computed when asked for and need not be stored.
  EXPECT_LT(samples.KeptBytes(), 1024u);
  EXPECT_EQ(samples.TotalBytes(), 2u << 24);
  // The last sample is where an error in computing places would add up the most. It starts two
  // bytes before the end of the payload and at time 16777215.
  const FrameSample last = samples.back();
  EXPECT_EQ(last.offset, kPayload + (2u << 24) - 2);
  EXPECT_EQ(last.size, 2u);
  EXPECT_EQ(last.time, (1u << 24) - 1);
  EXPECT_EQ(movie->description.image.duration, 1u << 24);
}

// --- QT atom containers ----------------------------------------------------------

// A QT atom: size, type, atom ID 1, reserved, child count, reserved, data.
std::string QtAtom(const std::string& type, std::uint16_t childCount, const std::string& data) {
  // The header is 20 bytes and the size counts it. The child count is a parameter of its own, not
  // derived from the data, so that a case can announce children that are not there.
  return U32(20 + data.size()) + type + U32(1) + U16(0) + U16(childCount) + U32(0) + data;
}
// The 12-byte container header, so the first atom lies at offset 12 and its first child at 32.
const std::string kQtHeader(12, '\0');

struct QtCase {
  const char* name;
  std::string container;
  bool problem;
  const char* path;      // under "c"
  std::uint64_t offset;  // from the start of the container, which lies at 1000
  const char* words;
};

void PrintTo(const QtCase& c, std::ostream* os) { *os << c.name; }

class QtAtomContainers : public ::testing::TestWithParam<QtCase> {};

TEST_P(QtAtomContainers, AreWalkedBySizesAndNameThePlace) {
  const QtCase& c = GetParam();
  Findings findings;
  // The container is said to lie at 1000 in the file, which shows that findings give file offsets
  // and not positions within the container.
  const QtAtomTree tree =
      ReadQtAtomTree(Bytes(c.container.begin(), c.container.end()), 1000, "c", &findings);
  EXPECT_TRUE(Has(c.problem ? findings.problems : findings.notes, std::string("c") + c.path,
                  1000 + c.offset, c.words))
      << "problems:\n"
      << Listed(findings.problems) << "notes:\n"
      << Listed(findings.notes);
}

// A wrong child count is a note, since the walk goes by sizes and loses nothing; a size that
// cannot be right is a problem. In ChildPastItsParent the parent carries 20 bytes of data, just
// the header of a child that claims 100.
INSTANTIATE_TEST_SUITE_P(
    Atoms, QtAtomContainers,
    ::testing::Values(
        QtCase{"ParentThatAnnouncesOneAndHoldsNone", kQtHeader + QtAtom("imgp", 1, ""), false,
               "/imgp", 12, "announces 1 child and holds 0"},
        QtCase{"ParentThatAnnouncesNoneAndHoldsOne",
               kQtHeader + QtAtom("sean", 0, QtAtom("obji", 0, std::string(88, '\0'))), false,
               "/sean", 12, "announces 0 children and holds 1"},
        QtCase{"ChildPastItsParent",
               kQtHeader + QtAtom("sean", 1, U32(100) + "obji" + U32(1) + U32(0) + U32(0)), true,
               "/sean/obji", 32,
               "QT atom size 100 runs past the end of its parent, which holds 20 more bytes"},
        QtCase{"SizeBelowTheHeader", kQtHeader + U32(12) + "sean" + std::string(12, '\0'), true,
               "/sean", 12, "QT atom size 12 is below its 20-byte header"},
        QtCase{"ContainerHeaderCutShort", std::string(7, '\0'), true, "", 0,
               "a QT atom container needs a 12-byte header, but holds 7 bytes"}));

TEST(QtAtomContainers, AnObjectSampleWhoseRootCountsNoChildStillHoldsItsObji) {
  const std::string sample =
      kQtHeader + QtAtom("sean", 0, QtAtom("obji", 0, std::string(88, '\1')));
  Findings findings;
  const QtAtomTree tree = ReadQtAtomTree(Bytes(sample.begin(), sample.end()), 0, "s", &findings);
  // Looks the atom up by its type although it lies below 'sean', whose count of 0 would have
  // hidden it from a reader that trusted the count.
  const QtAtomNode* obji = tree.Find("obji");
  ASSERT_NE(obji, nullptr);
  EXPECT_EQ(obji->offset, 32u);
  EXPECT_EQ(obji->dataSize, 88u);
  EXPECT_EQ(obji->path, "s/sean/obji");
  // Problems alone are checked; the wrong count may still leave a note, as in the cases above.
  EXPECT_EQ(findings.problems.size(), 0u);
}

// --- QTVR 1.0 ------------------------------------------------------------------

TEST(Qtvr1, TheNavgItemGivesTheMatrixAndAShortOneIsAProblem) {
  // Four views of 10 ticks in a 2 x 2 matrix, 16.16 degrees.
  std::string navg = U16(1) + U16(2) + U16(2) + U16(0) + U16(1) + U16(10) + U16(1) + U16(0);
  // In stored order: field of view 40, horizontal range 0 to 360, the vertical range with its end
  // -90 before its start 90, then the initial angles 180 and 0. The cast gives negative angles
  // their two's complement form, -90 becoming 0xFFA60000.
  for (int degrees : {40, 0, 360, -90, 90, 180, 0})
    navg += U32(static_cast<std::uint32_t>(degrees * 65536));
  navg += U32(0);
  Tables t = Good();
  // Ten ticks per sample match the frame duration of 10 in the item, so each view is one sample
  // and the 2 x 2 matrix uses all four.
  t.stts = U32(1) + U32(4) + U32(10);
  t.userData = Box("ctyp", "stna") + Box("NAVG", navg);
  const ObjectDescription d = Read(VideoMovie(t))->description;
  EXPECT_EQ(d.kind, MovieKind::Qtvr1Object);
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  EXPECT_EQ(d.object.columns, 2u);
  EXPECT_EQ(d.object.rows, 2u);
  EXPECT_EQ(d.object.viewDuration, 10u);
  EXPECT_EQ(d.object.minPan, 0.0f);
  EXPECT_EQ(d.object.maxPan, 360.0f);
  EXPECT_EQ(d.object.minTilt, 90.0f) << "startVPan";
  EXPECT_EQ(d.object.maxTilt, -90.0f) << "endVPan";
  EXPECT_EQ(d.object.defaultPan, 180.0f);
  EXPECT_EQ(d.object.fieldOfView, 40.0f);
  EXPECT_EQ(d.object.controlSettings, control::kWrapPan) << "a full turn wraps";
  // Views are laid out row by row: row 1 of two columns, column 1, is 1 * 2 + 1 = 3.
  EXPECT_EQ(d.views.Sample(0, 1, 1), 3);

  // 40 bytes end after the initial horizontal angle, leaving out the vertical one and the last
  // reserved word.
  t.userData = Box("ctyp", "stna") + Box("NAVG", navg.substr(0, 40));
  const auto shortNavg = Read(VideoMovie(t));
  const FileAtom* atom = shortNavg->atoms.Find("moov/udta/NAVG");
  ASSERT_NE(atom, nullptr);
  EXPECT_TRUE(Has(shortNavg->description.problems, "moov/udta/NAVG", atom->offset,
                  "'NAVG' holds 40 bytes, not 48"))
      << Listed(shortNavg->description.problems);
}

TEST(Qtvr1, FragmentsThatCannotBeReadAreNamed) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  WriteQtvr1Movie(Navg{3, 2}, 32, 24, dir / "fragments.mov",
                  "-c:v mjpeg -movflags frag_keyframe+empty_moov");
  const std::string whole = ReadFile(dir / "fragments.mov");
  const ObjectDescription d = Read(whole)->description;
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  EXPECT_EQ(d.image.samples.size(), 6u);
  // The last fragment's media data cut short, and 'mfra' after it gone.
  const std::size_t last = whole.rfind("mdat") - 4;
  // Keeps the 8-byte header and 12 bytes of the last frame, so the last fragment still describes a
  // sample whose data now runs past the end. The file holds a fragment per frame, which makes that
  // one moof[6].
  const ObjectDescription cut = Read(Truncated(whole, last + 20))->description;
  EXPECT_EQ(cut.image.samples.size(), 5u) << "the samples before the fault are kept";
  EXPECT_NE(Listed(cut.problems)
                .find("the image track's samples are in fragments that reach past "
                      "the end of the file (moof[6]/traf/trun at offset "),
            std::string::npos)
      << Listed(cut.problems);
}

TEST(Qtvr1, TheItemsInASecondUserDataAfterFfmpegsOwnAreRead) {
  OVIX_NEED_FFMPEG();
  // FFmpeg writes its own 'udta' (the title); the QuickTime VR items follow in
  // a second one, as a program that appends its user data leaves them.
  ScopedTempDir dir;
  WriteFfmpegMovie(dir / "plain.mov", 6, 32, 24, "-c:v mjpeg -metadata title=ffmpeg");
  const std::string plain = ReadFile(dir / "plain.mov");
  const auto own = Read(plain);
  // A check on the premise: without user data from FFmpeg the added atom would be the first, and
  // the test would pass or fail for another reason.
  ASSERT_NE(own->atoms.Find("moov/udta"), nullptr) << "FFmpeg wrote no user data";
  const std::string grafted =
      AddMovieAtom(plain, Box("udta", Box("ctyp", "stna") + NavgAtom(Navg{3, 2})));
  const auto movie = Read(grafted);
  const ObjectDescription& d = movie->description;
  EXPECT_EQ(d.kind, MovieKind::Qtvr1Object);
  EXPECT_EQ(d.controllerType, FourCC("stna"));
  EXPECT_EQ(d.object.columns, 3u);
  EXPECT_EQ(d.object.rows, 2u);
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  // From the second atom of the same type under one parent on, paths carry an index; the first is
  // still plain 'moov/udta'.
  const FileAtom* second = movie->atoms.Find("moov/udta[2]");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(Has(d.notes, "moov/udta[2]", second->offset,
                  "2 user data atoms 'udta' in the movie atom, where one is usual"))
      << Listed(d.notes);
}

// --- The frames of an object movie -------------------------------------------

// Bytes in memory of which those in [begin, end) fail to read, as on a disk
// with a bad sector.
class FailingSource : public ByteSource {
 public:
  FailingSource(const std::string& bytes, std::uint64_t begin, std::uint64_t end)
      : m_memory(Bytes(bytes.begin(), bytes.end()), "movie"), m_begin(begin), m_end(end) {}
  std::uint64_t Size() const override { return m_memory.Size(); }
  const std::string& path() const override { return m_memory.path(); }
  bool Read(std::uint64_t offset, std::uint64_t size, Bytes* out, std::string* err) const override {
    // Two half-open ranges that do not touch are read as usual. With 10 and 11 bad, a read of 6 to
    // 12 fails, while one that starts at 12 succeeds.
    if (offset + size <= m_begin || offset >= m_end) return m_memory.Read(offset, size, out, err);
    *err = "movie: cannot read at offset " + std::to_string(std::max(offset, m_begin)) + ": " +
           std::strerror(EIO);
    return false;
  }

 private:
  // Owns a copy of the bytes, so the source may be made from a temporary string.
  MemorySource m_memory;
  std::uint64_t m_begin, m_end;
};

// An object of four views in a row, the samples of its JPEG track `samples`.
ObjectDescription FourJpegViews(const SampleList& samples) {
  // Filled in by hand, without a movie around it, so the frame checks run alone. One tick per view
  // and samples one tick long pair each view with one frame.
  ObjectDescription d;
  d.kind = MovieKind::Qtvr2Object;
  d.objectInfoPath = "obji";
  d.object.columns = 4;
  d.object.rows = 1;
  d.object.viewDuration = 1;
  d.hasImageTrack = true;
  d.image.path = "image";
  d.image.codec = FourCC("jpeg");
  d.image.samples = samples;
  return d;
}

TEST(JpegFrames, AFrameThatCannotBeReadSaysWhyAndTheOthersAreStillChecked) {
  // Four views in a row: a whole JPEG frame, one whose end lies on an
  // unreadable byte, one too short for the markers, one without FF D8.
  const std::string file = std::string("\xFF\xD8xx\xFF\xD9", 6) +  // 0
                           std::string("\xFF\xD8yy\xFF\xD9", 6) +  // 6, 10 and 11 unreadable
                           std::string("\xFF\xD9", 2) +            // 12
                           std::string("zzzz\xFF\xD9", 6);         // 14
  // Each sample is offset, size, time, duration and sync. The offsets repeat the positions noted
  // beside the strings above, and both have to change together.
  const ObjectDescription d = FourJpegViews(
      {{0, 6, 0, 1, true}, {6, 6, 1, 1, true}, {12, 2, 2, 1, true}, {14, 6, 3, 1, true}});
  Findings findings;
  CheckObjectMovie(FailingSource(file, 10, 12), d, &findings);
  // The whole list is compared, which also proves that the first frame gets no finding and that
  // the bad read did not end the loop. The error names byte 10, the first unreadable one, though
  // the frame starts at 6.
  EXPECT_EQ(Listed(findings.problems),
            "image/sample[2] @6: movie: cannot read at offset 10: Input/output error\n"
            "image/sample[3] @12: frame 3 (2 bytes) is too short for a JPEG image\n"
            "image/sample[4] @14: frame 4 (6 bytes) does not start with a JPEG start-of-image "
            "marker (FF D8)\n");
}

TEST(JpegFrames, PaddingAfterTheEndMarkerIsANoteAndMoreIsAProblem) {
  // Four views: no padding, two zero bytes, three bytes of FF, and 17 zeros
  // (more than a writer pads with).
  const std::string file = std::string("\xFF\xD8xx\xFF\xD9", 6) +                         // 0
                           std::string("\xFF\xD8yy\xFF\xD9\0\0", 8) +                     // 6
                           std::string("\xFF\xD8zz\xFF\xD9\xFF\xFF\xFF", 9) +             // 14
                           std::string("\xFF\xD8ww\xFF\xD9", 6) + std::string(17, '\0');  // 23
  const ObjectDescription d = FourJpegViews(
      {{0, 6, 0, 1, true}, {6, 8, 1, 1, true}, {14, 9, 2, 1, true}, {23, 23, 3, 1, true}});
  Findings findings;
  CheckObjectMovie(MemorySource(Bytes(file.begin(), file.end()), "movie"), d, &findings);
  // The end marker of the fourth frame is there, but 17 bytes lie behind it, too many to pass as
  // padding, so the frame is treated as one without its end.
  EXPECT_EQ(Listed(findings.problems),
            "image/sample[4] @23: frame 4 (23 bytes) does not end with a JPEG end-of-image marker "
            "(FF D9)\n");
  // One note stands for all padded frames: it names the first, frame 2, and counts frame 3, whose
  // padding is FF bytes instead of zeros.
  EXPECT_EQ(Listed(findings.notes),
            "image/sample[2] @6: frame 2 (8 bytes) ends with 2 bytes of padding after its JPEG "
            "end-of-image marker (FF D9), and 1 more frame does so; decoders pass over it\n");
}

// Uncompressed frames as FFmpeg writes them, 33 pixels wide so that rows of
// an odd byte count get their padding byte.
struct RawCase {
  // The pixel format handed to FFmpeg and the depth the file then declares. Grey comes out as 40,
  // which is 32 plus its 8 bits.
  const char* pixelFormat;
  std::uint16_t depth;
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.pixelFormat; }

class RawFrames : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawFrames, FitTheirDeclaredSizeUntilItGrowsByARow) {
  OVIX_NEED_FFMPEG();
  const RawCase& c = GetParam();
  ScopedTempDir dir;
  // Two frames of 33 x 17 pixels. At 24 bits a row is 99 bytes and one of padding, so a check that
  // forgot the padding would reckon with sizes the file does not have.
  WriteQtvr1Movie(Navg{2, 1}, 33, 17, dir / "raw.mov",
                  std::string("-c:v rawvideo -pix_fmt ") + c.pixelFormat);
  const std::string written = ReadFile(dir / "raw.mov");
  const ObjectDescription d = Read(written)->description;
  EXPECT_EQ(d.kind, MovieKind::Qtvr1Object);
  EXPECT_EQ(d.image.codec, FourCC("raw "));
  EXPECT_EQ(d.image.depth, c.depth);
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);

  // The same samples declared one row taller: no frame holds that.
  int edited = 0;
  const std::string taller =
      RewriteMovieAtom(written, [&](const std::string& path, std::string* body) {
        if (path != kStbl + "/stsd") return;
        // Version, flags and count; the entry's size, type, reserved bytes,
        // reference index, version, revision, vendor and qualities; width.
        body->replace(42, 2, U16(18));
        ++edited;
      });
  // Shows that the edit took place exactly once; a path that no longer matched would otherwise
  // leave the file unchanged.
  ASSERT_EQ(edited, 1);
  const auto movie = Read(taller);
  ASSERT_EQ(movie->description.image.height, 18);
  // The samples still hold 17 rows, so the first of them must be reported as too small for 18.
  EXPECT_TRUE(Has(movie->description.problems, "moov/trak/sample[1]",
                  movie->description.image.samples[0].offset,
                  "that the declared 33 x 18 pixels of "))
      << Listed(movie->description.problems);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, RawFrames,
                         ::testing::Values(RawCase{"pal8", 8}, RawCase{"rgb555be", 16},
                                           RawCase{"rgb24", 24}, RawCase{"argb", 32},
                                           RawCase{"gray", 40}));

// --- Views --------------------------------------------------------------------

TEST(Views, EachViewStartsAtItsTimeInTheImageTrack) {
  // 2 view states of 2 rows x 3 columns, two frames of 10 per view of 20.
  ObjectDescription d;
  d.object.viewStateCount = 2;
  d.object.rows = 2;
  d.object.columns = 3;
  d.object.viewDuration = 20;
  std::vector<FrameSample> samples;
  // 2 states * 2 rows * 3 columns * 2 frames make 24 samples, sample i starting at time 10 * i.
  for (std::uint64_t i = 0; i < 24; ++i) samples.push_back({1000 + i, 1, 10 * i, 10, true});
  d.image.samples = SampleList(samples);
  const ViewMap views(d);
  EXPECT_EQ(views.framesPerView(), 2u);
  EXPECT_EQ(views.by(), ViewsBy::kTime);
  EXPECT_EQ(views.Sample(0, 0, 0), 0);
  EXPECT_EQ(views.Sample(0, 0, 1), 2);
  EXPECT_EQ(views.Sample(0, 1, 0), 6);
  // View state 1, row 1, column 2 is view (1 * 2 + 1) * 3 + 2 = 11, which starts at time 220. Its
  // second frame is 10 later, at 230, and that is sample 23, the last.
  EXPECT_EQ(views.Sample(1, 1, 2, 1), 23);
  EXPECT_EQ(views.Sample(2, 0, 0), -1) << "no third view state";
  EXPECT_EQ(views.Sample(0, 2, 0), -1) << "no third row";
  EXPECT_EQ(views.Sample(0, 0, 3), -1) << "no fourth column";
  EXPECT_EQ(views.Sample(0, 0, 0, 2), -1) << "no third frame";
  // Drops the last sample; a view outside the track has to give -1 and not an index past the end.
  samples.resize(23);
  d.image.samples = SampleList(samples);
  EXPECT_EQ(ViewMap(d).Sample(1, 1, 2, 1), -1) << "the last frame is missing";
  // View state 0 whole, then nothing until the view at time 200.
  samples.resize(12);
  samples.push_back({2000, 1, 200, 10, true});
  d.image.samples = SampleList(samples);
  // This is view 6, due at 6 * 20 = 120. Twelve samples cover the times 0 to 120 with the end not
  // included, and the next one starts at 200. Choosing the nearest sample would show a frame of
  // another view.
  EXPECT_EQ(ViewMap(d).Sample(1, 0, 0), -1) << "time 120 falls in a gap: sample 11 ended then";
  // View 10 is due at 200. The result is 12, not 20, because views are looked up by time and not
  // by counting samples.
  EXPECT_EQ(ViewMap(d).Sample(1, 1, 1), 12) << "the sample that begins at time 200";
}

TEST(Views, TheEditListOfVersion0Or1IsRead) {
  Tables t = Good();
  // An empty edit of 300, then the media from time 0 at rate 1.
  t.elst = FullBox(
      "elst", U32(2) + U32(300) + U32(0xFFFFFFFF) + U32(0x10000) + U32(4) + U32(0) + U32(0x10000));
  EXPECT_EQ(Read(VideoMovie(t))->description.image.edits.size(), 2u);
  // Version 1 is spelled out with Box, the explicit length keeping the zero bytes. Its duration
  // and media time take 64 bits each, and 1 << 33 would be 0 if only the low word were read.
  t.elst = Box("elst", std::string("\x01\0\0\0", 4) + U32(1) + BigEndian(1ull << 33, 8) +
                           BigEndian(5, 8) + U32(0x20000));
  const ObjectDescription d = Read(VideoMovie(t))->description;
  EXPECT_EQ(d.problems.size(), 0u) << Listed(d.problems);
  ASSERT_EQ(d.image.edits.size(), 1u);
  EXPECT_EQ(d.image.edits[0].trackDuration, 1ull << 33);
  EXPECT_EQ(d.image.edits[0].mediaTime, 5);
  EXPECT_EQ(d.image.edits[0].mediaRate, 0x20000u);
  // Three edits announced, with bytes for one. The whole entry is kept and the shortage reported,
  // so a false count does not cost the edits that are there.
  t.elst = FullBox("elst", U32(3) + U32(300) + U32(0) + U32(0x10000));
  const ObjectDescription cut = Read(VideoMovie(t))->description;
  EXPECT_EQ(cut.image.edits.size(), 1u);
  EXPECT_NE(Listed(cut.problems).find("moov/trak/edts/elst"), std::string::npos)
      << Listed(cut.problems);
  EXPECT_NE(Listed(cut.problems).find("says 3 edits, but its 12 bytes hold 1"), std::string::npos)
      << Listed(cut.problems);
}

}  // namespace
}  // namespace ovix::test
