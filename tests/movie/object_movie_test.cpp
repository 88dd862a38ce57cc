// The movie file byte for byte. Expected bytes are written out from the
// QuickTime and QuickTime VR layouts, field by field; the frame data comes
// from FixedFrames (frame i is 1000 + 100 i bytes of 'A' + i), so that every
// offset of the media data can be written down by hand too.

#include "movie/object_movie.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "support/written_movie.h"
#include "support/fixtures.h"
#include "support/test_frames.h"

namespace ovix::test {
namespace {

struct Row {
  std::uint64_t offset;
  std::string layout;  // for ExpectedBytes
  const char* label;
};

ConversionOptions WithClock(std::uint32_t timestamp, unsigned workers = 2) {
  ConversionOptions options;
  options.movie.clock = [timestamp] { return timestamp; };
  options.workers = workers;
  return options;
}

std::string MakeMovieBytes(const FrameSource& frames, std::uint32_t columns, std::uint32_t rows,
                           const ConversionOptions& options) {
  ScopedTempDir dir;
  std::string err;
  EXPECT_TRUE(MakeMovie(frames, columns, rows, dir / "output.mov", options, &err)) << err;
  // Nothing but the movie is left.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"output.mov"});
  return ReadFile(dir / "output.mov");
}

// Makes the movie of `frames`, returning the file's bytes: the same with any
// number of workers, and when every frame finishes after the five that follow
// it, so that the frames reach the file in the opposite of the order they are
// done in.
std::string WriteMovie(const FrameSource& frames, std::uint32_t columns, std::uint32_t rows,
                       std::uint32_t timestamp) {
  const std::string file = MakeMovieBytes(frames, columns, rows, WithClock(timestamp, 1));
  for (unsigned workers : {2u, 3u, 15u, 40u})
    EXPECT_TRUE(MakeMovieBytes(frames, columns, rows, WithClock(timestamp, workers)) == file)
        << workers << " workers wrote other bytes than one";
  const StaggeredFrames staggered(frames, 5);
  EXPECT_TRUE(MakeMovieBytes(staggered, columns, rows,
                             WithClock(timestamp, frames.FrameCount())) == file)
      << "frames finishing out of order changed the bytes";
  return file;
}

// Checks every row and that the rows cover [first row's offset, `end`)
// without gap or overlap, so that no byte of that range goes unchecked.
void CheckRows(const std::string& file, const std::vector<Row>& rows, std::uint64_t end) {
  ASSERT_FALSE(rows.empty());
  std::uint64_t at = rows.front().offset;
  for (const Row& row : rows) {
    const std::string expected = ExpectedBytes(row.layout);
    EXPECT_EQ(row.offset, at) << "the table has a gap or overlap before: " << row.label;
    at = row.offset + expected.size();
    ASSERT_LE(at, file.size()) << row.label << " lies past the end of the file";
    EXPECT_EQ(Hex(file.substr(row.offset, expected.size())), Hex(expected))
        << row.label << " at offset " << row.offset;
  }
  EXPECT_EQ(at, end) << "the table ends before the range it should cover";
}

#define TS "C0 FF EE 01"  // the injected clock
#define MATRIX                                 \
  "00 01 00 00 00 00 00 00 00 00 00 00 "       \
  "00 00 00 00 00 01 00 00 00 00 00 00 "       \
  "00 00 00 00 00 00 00 00 40 00 00 00"
#define ZEROS4 "00 00 00 00"
#define ZEROS8 ZEROS4 " " ZEROS4
#define ZEROS12 ZEROS8 " " ZEROS4
#define ZEROS16 ZEROS8 " " ZEROS8
#define EDTS_F8                                                  \
  "00 00 00 24 'edts' 00 00 00 1C 'elst' 00 00 00 00 "           \
  "00 00 00 01 00 00 00 08 00 00 00 00 00 01 00 00"
#define GMHD                                                     \
  "00 00 00 20 'gmhd' 00 00 00 18 'gmin' 00 00 00 00 "           \
  "00 40 80 00 80 00 80 00 00 00 00 00"
#define DINF                                                     \
  "00 00 00 24 'dinf' 00 00 00 1C 'dref' 00 00 00 00 "           \
  "00 00 00 01 00 00 00 0C 'alis' 00 00 00 01"

// The 'qtvr' sample description entry of track 1 (196 bytes).
const char* const kQtvrEntry =
    "00 00 00 C4 'qtvr' 00 00 00 00 00 00 00 01 "              // entry size 196, format, reserved, data ref 1
    "00 00 00 00 00 00 00 00 00 00 00 00 "                     // QT atom container header
    "00 00 00 A8 'sean' 00 00 00 01 00 00 00 03 00 00 00 00 "  // root: 168 bytes, ID 1, 3 children
    "00 00 00 2C 'vrsc' 00 00 00 01 00 00 00 00 00 00 00 00 "  // world header: 44 bytes
    "00 02 00 00 "                                             //   version 2.0
    "00 00 00 00 00 00 00 01 "                                 //   nameAtomID 0, defaultNodeID 1
    "00 00 00 00 00 00 00 00 00 00 00 00 "                     //   flags, reserved x2
    "00 00 00 14 'imgp' 00 00 00 01 00 00 00 01 00 00 00 00 "  // imaging parent: bare, announces 1 child
    "00 00 00 54 'vrnp' 00 00 00 01 00 00 00 01 00 00 00 00 "  // node parent: 84 bytes, 1 child
    "00 00 00 40 'vrni' 00 00 00 01 00 00 00 01 00 00 00 00 "  //   node ID atom: node 1, 64 bytes
    "00 00 00 2C 'nloc' 00 00 00 01 00 00 00 00 00 00 00 00 "  //     node location: 44 bytes
    "00 02 00 00 'obje' "                                      //     version 2.0, node type object
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";         //     flags, data, reserved x2

// The scene sample (80 bytes).
const char* const kSceneSample =
    "00 00 00 00 00 00 00 00 00 00 00 00 "                     // QT atom container header
    "00 00 00 44 'sean' 00 00 00 01 00 00 00 01 00 00 00 00 "  // root: 68 bytes, 1 child
    "00 00 00 30 'ndhd' 00 00 00 01 00 00 00 00 00 00 00 00 "  // node header: 48 bytes
    "00 02 00 00 'obje' 00 00 00 01 "                          // version 2.0, object node 1
    "00 00 00 00 00 00 00 00 "                                 // name and comment atom IDs
    "00 00 00 00 00 00 00 00";                                 // reserved

// The object sample of 2 rows x 4 columns (140 bytes), in the groups of four
// the QuickTime VR object layout gives.
const char* const kObjectSample2x4 =
    "00000000 00000000 00000000 "                  // QT atom container header
    "00000080 'sean' 00000001 00000001 00000000 "  // root: 128 bytes, 1 child
    "0000006C 'obji' 00000001 00000000 00000000 "  // object info: 108 bytes
    "00020000 "                                    // version 2.0
    "00010001 00010001 00000001 "                  // movieType 1, 1 view state, defaults 1, 1, duration 1
    "00000004 00000002 "                           // columns 4, rows 2
    "43870000 "                                    // mouseMotionScale 270.0
    "00000000 43B40000 00000000 "                  // pan 0 .. 360, default 0
    "43340000 C3340000 00000000 "                  // tilt +180 .. -180, default 0
    "41200000 42F00000 42F00000 "                  // field of view min 10, 120, default 120
    "00000000 00000000 "                           // default view centre
    "3F800000 3F800000 "                           // view rate, frame rate 1.0
    "00000000 00000019";                           // animation 0, control settings 25

// ExpectedBytes takes two-digit groups; split the groups of four.
std::string Grouped(const char* layout) {
  std::string out;
  std::string text = layout;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      out += text.substr(i, close - i + 1) + " ";
      i = close + 1;
    } else if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
      out += text.substr(i, 2) + " ";
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

TEST(ObjectMovie, TwoRowsOfFourFramesByteForByte) {
  const FixedFrames frames = FixedFrames::Stepped(8, 640, 480);
  const std::string file = WriteMovie(frames, 4, 2, 0xC0FFEE01);
  ASSERT_EQ(file.size(), 12993u);  // 1965 + 8 + 80 + 140 + 1000 + 1100 + ... + 1700

  const std::vector<Row> moov = {
      {0, "00 00 07 AD 'moov'", "moov: M = 1917 + 4 x 8 + 4 x 4 = 1965"},
      {8, "00 00 00 6C 'mvhd' 00 00 00 00", "mvhd: 108 bytes, version 0, flags 0"},
      {20, TS " " TS, "mvhd creation and modification time"},
      {28, "00 00 00 08 00 00 00 08", "mvhd time scale and duration: 8 frames, one second"},
      {36, "00 01 00 00", "mvhd preferred rate 1.0"},
      {40, "00 FF", "mvhd preferred volume 255/256"},
      {42, "00 00 00 00 00 00 00 00 00 00", "mvhd reserved"},
      {52, MATRIX, "mvhd matrix"},
      {88, ZEROS16 " " ZEROS8, "mvhd preview, poster, selection and current times"},
      {112, "00 00 00 04", "mvhd next track ID"},

      // Track 1, the QTVR track
      {116, "00 00 02 B8 'trak'", "track 1: 696 bytes"},
      {124, "00 00 00 5C 'tkhd' 00 00 00 0F", "track 1 tkhd: 92 bytes, flags 0F"},
      {136, TS " " TS, "track 1 tkhd times"},
      {144, "00 00 00 01 00 00 00 00 00 00 00 08", "track 1 ID, reserved, duration 8"},
      {156, ZEROS16, "track 1 reserved, layer, group, volume, reserved"},
      {172, MATRIX, "track 1 matrix"},
      {208, "02 80 00 00 01 E0 00 00", "track 1 header ends with 640 x 480"},
      {216, EDTS_F8, "track 1 edit list"},
      {252, "00 00 00 14 'tref' 00 00 00 0C 'obje' 00 00 00 02", "track 1 refers to the object track"},
      {272, "00 00 02 1C 'mdia' 00 00 00 20 'mdhd' 00 00 00 00", "track 1 mdia 540, mdhd 32"},
      {292, TS " " TS, "track 1 mdhd times"},
      {300, "00 00 00 08 00 00 00 08 00 00 00 00", "track 1 time scale, duration, language, quality"},
      {312, "00 00 00 35 'hdlr' 00 00 00 00 'mhlr' 'qtvr' 'appl' 80 00 00 01 00 01 02 96",
       "track 1 media handler: 53 bytes"},
      {344, "14 'QTVR Mediensteuerung'", "track 1 media handler name (20)"},
      {365, "00 00 01 BF 'minf'", "track 1 minf: 447 bytes"},
      {373, GMHD, "track 1 base media information header"},
      {405, "00 00 00 3B 'hdlr' 00 00 00 00 'dhlr' 'alis' 'appl' 00 00 00 01 00 01 00 6C",
       "track 1 data handler: 59 bytes, mask 0001006C"},
      {437, "1A 'Apple Alias-Datensteuerung'", "track 1 data handler name (26)"},
      {464, DINF, "track 1 data reference"},
      {500, "00 00 01 38 'stbl'", "track 1 stbl: 312 bytes"},
      {508, "00 00 00 D4 'stsd' 00 00 00 00 00 00 00 01", "track 1 stsd: 212 bytes, one entry"},
      {524, kQtvrEntry, "track 1 'qtvr' entry, 196 bytes"},
      {720, "00 00 00 18 'stts' 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 08",
       "track 1 stts: one sample lasting 8"},
      {744, "00 00 00 1C 'stsc' 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01",
       "track 1 stsc: one sample per chunk"},
      {772, "00 00 00 14 'stsz' 00 00 00 00 00 00 00 50 00 00 00 01",
       "track 1 stsz: one sample of 80 bytes, no table"},
      {792, "00 00 00 14 'stco' 00 00 00 00 00 00 00 01 00 00 07 B5",
       "track 1 chunk offset 1973"},

      // Track 2, the object track
      {812, "00 00 02 10 'trak'", "track 2: 528 bytes"},
      {820, "00 00 00 5C 'tkhd' 00 00 00 0F", "track 2 tkhd"},
      {832, TS " " TS, "track 2 tkhd times"},
      {840, "00 00 00 02 00 00 00 00 00 00 00 08", "track 2 ID, reserved, duration"},
      {852, ZEROS16, "track 2 reserved, layer, group, volume, reserved"},
      {868, MATRIX, "track 2 matrix"},
      {904, "02 80 00 00 01 E0 00 00", "track 2 header ends with 640 x 480"},
      {912, EDTS_F8, "track 2 edit list"},
      {948, "00 00 00 14 'tref' 00 00 00 0C 'imgt' 00 00 00 03", "track 2 refers to the image track"},
      {968, "00 00 01 74 'mdia' 00 00 00 20 'mdhd' 00 00 00 00", "track 2 mdia 372, mdhd 32"},
      {988, TS " " TS, "track 2 mdhd times"},
      {996, "00 00 00 08 00 00 00 08 00 00 00 00", "track 2 time scale, duration, language, quality"},
      {1008, "00 00 00 41 'hdlr' 00 00 00 00 'mhlr' 'obje' 'appl' 00 00 00 01 00 01 02 8C",
       "track 2 media handler: 65 bytes"},
      {1040, "20 'QTVR Mediensteuerung f' FC 'r Objekte'",
       "track 2 media handler name (32, u-umlaut as FC)"},
      {1073, "00 00 01 0B 'minf'", "track 2 minf: 267 bytes"},
      {1081, GMHD, "track 2 base media information header"},
      {1113, "00 00 00 3B 'hdlr' 00 00 00 00 'dhlr' 'alis' 'appl' 00 00 00 01 00 01 00 2D",
       "track 2 data handler, mask 0001002D"},
      {1145, "1A 'Apple Alias-Datensteuerung'", "track 2 data handler name"},
      {1172, DINF, "track 2 data reference"},
      {1208, "00 00 00 84 'stbl'", "track 2 stbl: 132 bytes"},
      {1216, "00 00 00 20 'stsd' 00 00 00 00 00 00 00 01", "track 2 stsd: 32 bytes"},
      {1232, "00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 01",
       "track 2 entry: 16 bytes, data format four zero bytes"},
      {1248, "00 00 00 18 'stts' 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 08",
       "track 2 stts: one sample lasting 8"},
      {1272, "00 00 00 1C 'stsc' 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01",
       "track 2 stsc"},
      {1300, "00 00 00 14 'stsz' 00 00 00 00 00 00 00 8C 00 00 00 01",
       "track 2 stsz: one sample of 140 bytes, no table"},
      {1320, "00 00 00 14 'stco' 00 00 00 00 00 00 00 01 00 00 08 05",
       "track 2 chunk offset 2053"},

      // Track 3, the image track
      {1340, "00 00 02 5D 'trak'", "track 3: 557 + 32 + 16 = 605 bytes"},
      {1348, "00 00 00 5C 'tkhd' 00 00 00 0F", "track 3 tkhd"},
      {1360, TS " " TS, "track 3 tkhd times"},
      {1368, "00 00 00 03 00 00 00 00 00 00 00 08", "track 3 ID, reserved, duration"},
      {1380, ZEROS16, "track 3 reserved, layer, group, volume, reserved"},
      {1396, MATRIX, "track 3 matrix"},
      {1432, "02 80 00 00 01 E0 00 00", "track 3 header ends with 640 x 480"},
      {1440, EDTS_F8, "track 3 edit list; no tref follows"},
      {1476, "00 00 01 D5 'mdia' 00 00 00 20 'mdhd' 00 00 00 00", "track 3 mdia 469, mdhd 32"},
      {1496, TS " " TS, "track 3 mdhd times"},
      {1504, "00 00 00 08 00 00 00 08 00 00 00 00", "track 3 time scale, duration, language, quality"},
      {1516, "00 00 00 3C 'hdlr' 00 00 00 00 'mhlr' 'vide' 'appl' 00 00 00 00 00 01 00 23",
       "track 3 media handler: 60 bytes"},
      {1548, "1B 'Apple Video Mediensteuerung'", "track 3 media handler name (27)"},
      {1576, "00 00 01 71 'minf'", "track 3 minf: 369 bytes"},
      {1584, "00 00 00 14 'vmhd' 00 00 00 01 00 40 80 00 80 00 80 00",
       "track 3 video media information header"},
      {1604, "00 00 00 3B 'hdlr' 00 00 00 00 'dhlr' 'alis' 'appl' 00 00 00 01 00 01 00 2D",
       "track 3 data handler"},
      {1636, "1A 'Apple Alias-Datensteuerung'", "track 3 data handler name"},
      {1663, DINF, "track 3 data reference"},
      {1699, "00 00 00 F6 'stbl'", "track 3 stbl: 246 bytes"},
      {1707, "00 00 00 66 'stsd' 00 00 00 00 00 00 00 01", "track 3 stsd: 102 bytes"},
      {1723, "00 00 00 56 'jpeg' 00 00 00 00 00 00 00 01", "track 3 'jpeg' entry: 86 bytes"},
      {1739, "00 00 00 00 'appl' 00 00 00 00 00 00 02 00",
       "jpeg version, revision, vendor, temporal and spatial quality"},
      {1755, "02 80 01 E0", "jpeg width and height"},
      {1759, "00 48 00 00 00 48 00 00 00 00 00 00 00 01", "72 dpi, data size 0, one frame"},
      {1773, "0C 'Photo - JPEG' 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
       "compressor name, 32 bytes"},
      {1805, "00 18 FF FF", "depth 24, no colour table"},
      {1809, "00 00 00 18 'stts' 00 00 00 00 00 00 00 01 00 00 00 08 00 00 00 01",
       "track 3 stts: 8 samples of 1"},
      {1833, "00 00 00 1C 'stsc' 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 01",
       "track 3 stsc: 2 samples (one per row) per chunk"},
      {1861, "00 00 00 34 'stsz' 00 00 00 00 00 00 00 00 00 00 00 08",
       "track 3 stsz: 52 bytes, sizes in the table"},
      {1881, "00 00 03 E8 00 00 04 4C 00 00 04 B0 00 00 05 14 "
             "00 00 05 78 00 00 05 DC 00 00 06 40 00 00 06 A4",
       "track 3 sample sizes 1000 .. 1700"},
      {1913, "00 00 00 20 'stco' 00 00 00 00 00 00 00 04", "track 3 stco: 32 bytes, 4 chunks"},
      {1929, "00 00 08 91 00 00 10 C5 00 00 1A 89 00 00 25 DD",
       "track 3 chunk offsets 2193, 4293, 6793, 9693"},

      {1945, "00 00 00 14 'udta' 00 00 00 0C 'ctyp' 'qtvr'", "user data: the QTVR controller"},
      {1965, "00 00 00 00 'mdat'", "mdat: size 0, to the end of the file"},
      {1973, kSceneSample, "scene sample"},
      {2053, Grouped(kObjectSample2x4), "object sample"},
  };
  CheckRows(file, moov, 2193);

  // The frames, back to back, each exactly its 'stsz' entry long.
  const std::uint64_t frameStart[] = {2193, 3193, 4293, 5493, 6793, 8193, 9693, 11293, 12993};
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t size = frameStart[i + 1] - frameStart[i];
    EXPECT_EQ(file.substr(frameStart[i], size), std::string(size, static_cast<char>('A' + i)))
        << "frame " << i;
  }
}

// Matrices of other shapes, through the test reader. The numbers are written
// out from the layout: M = 1917 + 4F + 4C, track 3 = 557 + 4F + 4C, the first
// frame at M + 228, and chunk k after the rows frames of chunk k - 1.
struct MatrixCase {
  const char* name;
  std::uint32_t rows, columns;
  std::uint32_t timestamp;
  std::uint32_t moovSize;
  std::uint32_t track3Size;
  std::uint32_t sceneOffset, objectOffset;
  std::vector<std::uint32_t> imageChunks;
  const char* tilt;  // minTilt, maxTilt, defaultTilt
  std::uint64_t fileSize;
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

class MatrixShapes : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixShapes, LayoutFollowsTheMatrix) {
  const MatrixCase& c = GetParam();
  const std::uint32_t count = c.rows * c.columns;
  const FixedFrames frames = FixedFrames::Stepped(count, 320, 240);
  const WrittenMovie movie(WriteMovie(frames, c.columns, c.rows, c.timestamp));
  EXPECT_EQ(movie.CheckInvariants(), std::vector<std::string>{});
  ASSERT_EQ(movie.file().size(), c.fileSize);

  EXPECT_EQ(movie.Get("moov").size, c.moovSize);
  EXPECT_EQ(movie.Get("moov/mvhd").size, 108u);
  EXPECT_EQ(movie.Get("moov/trak[1]").size, 696u);
  EXPECT_EQ(movie.Get("moov/trak[2]").size, 528u);
  EXPECT_EQ(movie.Get("moov/trak[3]").size, c.track3Size);
  EXPECT_EQ(movie.Get("moov/udta").size, 20u);
  EXPECT_EQ(movie.Get("moov/trak[1]/mdia/minf/stbl/stsd").size, 212u);
  EXPECT_EQ(movie.Find("moov/trak[3]/tref"), nullptr) << "the image track refers to nothing";
  const FileAtom& mdat = movie.Get("mdat");
  EXPECT_EQ(mdat.offset, c.moovSize);
  EXPECT_EQ(mdat.sizeField, 0u);

  // One time stamp in all seven places: mvhd, three tkhd, three mdhd.
  std::vector<std::string> timePlaces = {"moov/mvhd"};
  for (int t = 1; t <= 3; ++t) {
    timePlaces.push_back("moov/trak[" + std::to_string(t) + "]/tkhd");
    timePlaces.push_back("moov/trak[" + std::to_string(t) + "]/mdia/mdhd");
  }
  for (const std::string& place : timePlaces) {
    const FileAtom& atom = movie.Get(place);
    EXPECT_EQ(movie.U32(atom.offset + 12), c.timestamp) << place << " creation time";
    EXPECT_EQ(movie.U32(atom.offset + 16), c.timestamp) << place << " modification time";
  }

  // Chunk offsets of all three tracks.
  const std::string stco1 = "moov/trak[1]/mdia/minf/stbl/stco";
  const std::string stco2 = "moov/trak[2]/mdia/minf/stbl/stco";
  const std::string stbl3 = "moov/trak[3]/mdia/minf/stbl/";
  EXPECT_EQ(movie.U32(movie.Get(stco1).offset + 16), c.sceneOffset);
  EXPECT_EQ(movie.U32(movie.Get(stco2).offset + 16), c.objectOffset);
  const FileAtom& stco3 = movie.Get(stbl3 + "stco");
  EXPECT_EQ(stco3.size, 16 + 4 * c.columns);
  std::vector<std::uint32_t> chunks;
  for (std::uint32_t k = 0; k < movie.U32(stco3.offset + 12); ++k)
    chunks.push_back(movie.U32(stco3.offset + 16 + 4 * k));
  EXPECT_EQ(chunks, c.imageChunks);
  // rows frames per chunk, every frame's size in the table.
  EXPECT_EQ(movie.U32(movie.Get(stbl3 + "stsc").offset + 20), c.rows);
  const FileAtom& stsz3 = movie.Get(stbl3 + "stsz");
  EXPECT_EQ(stsz3.size, 20 + 4 * count);
  for (std::uint32_t i = 0; i < count; ++i)
    EXPECT_EQ(movie.U32(stsz3.offset + 20 + 4 * i), 1000 + 100 * i) << "frame " << i;

  // The constant parts are the same for every matrix; the object sample holds
  // the matrix and its tilt range.
  EXPECT_EQ(Hex(movie.Bytes(movie.Get("moov/trak[1]/mdia/minf/stbl/stsd").offset + 16, 196)),
            Hex(ExpectedBytes(kQtvrEntry)));
  EXPECT_EQ(Hex(movie.Bytes(c.sceneOffset, 80)), Hex(ExpectedBytes(kSceneSample)));
  EXPECT_EQ(movie.U32(c.objectOffset + 68), c.columns);
  EXPECT_EQ(movie.U32(c.objectOffset + 72), c.rows);
  EXPECT_EQ(Hex(movie.Bytes(c.objectOffset + 92, 12)), Hex(ExpectedBytes(c.tilt)));
  EXPECT_EQ(Hex(movie.Bytes(c.objectOffset + 104, 36)),
            Hex(ExpectedBytes("41 20 00 00 42 F0 00 00 42 F0 00 00 00 00 00 00 00 00 00 00 "
                              "3F 80 00 00 3F 80 00 00 00 00 00 00 00 00 00 19")));
  // Track headers carry frame 0's size.
  for (int t = 1; t <= 3; ++t)
    EXPECT_EQ(Hex(movie.Bytes(movie.Get("moov/trak[" + std::to_string(t) + "]/tkhd").offset + 84, 8)),
              "01 40 00 00 00 F0 00 00");
}

const char* const kTiltFlat = "00 00 00 00 00 00 00 00 00 00 00 00";
const char* const kTiltSphere = "43 34 00 00 C3 34 00 00 00 00 00 00";

INSTANTIATE_TEST_SUITE_P(
    Matrices, MatrixShapes,
    ::testing::Values(
        // 1 x 1: M = 1917 + 4 + 4
        MatrixCase{"OneByOne", 1, 1, 0x00000001, 1925, 565, 1933, 2013, {2153}, kTiltFlat,
                   2153 + 1000},
        // one row of 7: 7 chunks of one frame
        MatrixCase{"OneRowOfSeven", 1, 7, 0xFFFFFFFF, 1973, 613, 1981, 2061,
                   {2201, 3201, 4301, 5501, 6801, 8201, 9701}, kTiltFlat, 9701 + 1600},
        // 3 rows of 1: one chunk of 3 frames
        MatrixCase{"ThreeRowsOfOne", 3, 1, 0x7C25B080, 1933, 573, 1941, 2021, {2161}, kTiltSphere,
                   2161 + 1000 + 1100 + 1200},
        // 2 rows of 4: 4 chunks of 2 frames
        MatrixCase{"TwoRowsOfFour", 2, 4, 0x12345678, 1965, 605, 1973, 2053,
                   {2193, 4293, 6793, 9693}, kTiltSphere, 12993}),
    [](const ::testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

TEST(ObjectMovie, ReplacesAnExistingFileWithTheSameBytesEachTime) {
  ScopedTempDir dir;
  const FixedFrames frames = FixedFrames::Stepped(2, 16, 16);
  const std::string path = dir / "output.mov";
  WriteFile(path, std::string(100000, 'x'));  // longer than the movie
  std::string err;
  ASSERT_TRUE(MakeMovie(frames, 2, 1, path, WithClock(7), &err)) << err;
  const std::string first = ReadFile(path);
  EXPECT_EQ(first.size(), 1933u + 228 + 1000 + 1100);
  ASSERT_TRUE(MakeMovie(frames, 2, 1, path, WithClock(7), &err)) << err;
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"output.mov"});
}

// The size of the movie atom is known before the first frame: a file that
// could not be addressed is refused once a frame would pass the limit, and
// the old file stays as it was.
TEST(ObjectMovie, RefusesAMovieLargerThanItsOffsetsCanAddress) {
  ScopedTempDir dir;
  const FixedFrames frames = FixedFrames::Stepped(8, 640, 480);
  const std::string path = dir / "output.mov";
  ConversionOptions options;
  std::string err;
  options.movie.maxFileSize = 12993;  // exactly the 2 x 4 movie: still fits
  EXPECT_TRUE(MakeMovie(frames, 4, 2, path, options, &err)) << err;
  EXPECT_EQ(ReadFile(path).size(), 12993u);
  WriteFile(path, "the old movie");
  options.movie.maxFileSize = 12992;
  err.clear();
  EXPECT_FALSE(MakeMovie(frames, 4, 2, path, options, &err));
  EXPECT_NE(err.find("more than 12992 bytes"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(path), "the old movie");
  options.movie.maxFileSize = 1900;  // less than the movie atom alone: refused at once
  EXPECT_FALSE(MakeMovie(frames, 4, 2, path, options, &err));
  EXPECT_EQ(frames.Encoded().size(), 16u) << "frames were encoded for a movie refused by its head";
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"output.mov"});
}

struct FrameSideCase {
  const char* name;
  std::uint32_t index, width, height;
  const char* words[3];
};

void PrintTo(const FrameSideCase& c, std::ostream* os) { *os << c.name; }

class FrameSides : public ::testing::TestWithParam<FrameSideCase> {};

// A frame of another size is refused as soon as it is decoded: no later frame
// is encoded (one worker takes them in order).
TEST_P(FrameSides, AFrameOfAnotherOrOversizedSideIsRefusedByName) {
  const FrameSideCase& c = GetParam();
  ScopedTempDir dir;
  FixedFrames frames = FixedFrames::Stepped(6, 640, 480);
  frames.SetSide(c.index, c.width, c.height);
  std::string err;
  EXPECT_FALSE(MakeMovie(frames, 6, 1, dir / "output.mov", WithClock(1, 1), &err));
  for (const char* word : c.words)
    EXPECT_NE(err.find(word), std::string::npos) << "'" << word << "' missing from: " << err;
  std::vector<std::uint32_t> before;
  for (std::uint32_t i = 0; i < c.index; ++i) before.push_back(i);
  EXPECT_EQ(frames.Encoded(), before);
  EXPECT_TRUE(ListDir(dir.path()).empty()) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Sides, FrameSides,
    ::testing::Values(
        FrameSideCase{"Smaller", 2, 320, 240, {"/frames/frame2.png", "320 x 240", "640 x 480"}},
        FrameSideCase{"Taller", 3, 640, 481, {"/frames/frame3.png", "640 x 481", "640 x 480"}},
        FrameSideCase{"TooWide", 0, 65536, 480, {"/frames/frame0.png", "65536", "65535"}}),
    [](const ::testing::TestParamInfo<FrameSideCase>& info) { return std::string(info.param.name); });

// The time stamp is local wall-clock seconds counted from 1 January 1904.
TEST(ObjectMovie, TheDefaultClockCountsLocalSecondsSince1904) {
  constexpr std::int64_t kFrom1904To1970 = 2082844800;  // 66 years, 17 of them leap years
  struct Zone {
    const char* tz;
    std::int64_t east;  // seconds ahead of UTC
  };
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"XYZ-2", 7200}, Zone{"XYZ+5", -18000}}) {
    ScopedEnv tz("TZ", zone.tz);
    tzset();
    ScopedTempDir dir;
    const std::int64_t before = std::time(nullptr);
    std::string err;
    ASSERT_TRUE(MakeMovie(FixedFrames::Stepped(1, 8, 8), 1, 1, dir / "output.mov",
                          ConversionOptions{}, &err))
        << err;
    const std::int64_t after = std::time(nullptr);
    const WrittenMovie reader(ReadFile(dir / "output.mov"));
    const std::int64_t stamp = reader.U32(reader.Get("moov/mvhd").offset + 12);
    EXPECT_GE(stamp, (before + zone.east + kFrom1904To1970) % (1ll << 32)) << zone.tz;
    EXPECT_LE(stamp, (after + zone.east + kFrom1904To1970) % (1ll << 32)) << zone.tz;
  }
  tzset();
}

}  // namespace
}  // namespace ovix::test
