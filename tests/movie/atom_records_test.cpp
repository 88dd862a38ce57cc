// The atom records and their field tables: every record written and read
// back comes back whole, in the number of bytes the format gives its fields.

#include "movie/atom_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/atom_fields.h"
#include "support/byte_layout.h"

namespace ovix::test {
namespace {

// Checks the field tables of the movie atom records by sending filled-in records through
// WriteFields and ReadFields and by looking at the bytes themselves. Builder functions fill the
// larger records; Trip writes a record, reads it back and writes it again, and EveryRecord pairs
// each outcome with a size worked out by hand. A round trip cannot show a mistake that writer and
// reader share, so other tests compare written bytes with hex spelled out from the format. The
// remaining ones pass written bodies to DecodeFileAtom and check the names, values, tables and
// truncation it reports.
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What Trip found for one record, kept as plain data so that the test body can do the checking
// under the record's label. The size is passed in by the caller, not asked of the field tables,
// which makes it an independent witness.
struct RoundTrip {
  std::string label;
  std::size_t formatSize;  // of the body, from the format's layout
  Bytes written;
  Bytes rewritten;  // the record read from `written`, written again
  bool readWhole;   // read without running out, every byte taken
};

// Every field of `record` must differ from its default, so that a field the
// reader leaves out comes back different.
template <typename Record>
RoundTrip Trip(std::string label, const Record& record, std::size_t formatSize) {
  // Aggregate initialization in member order: the rewritten bytes start empty and readWhole starts
  // false until the reading below settles them.
  RoundTrip t{std::move(label), formatSize, WriteFields(record), {}, false};
  ByteReader r(t.written);
  Record back{};
  // Both halves are needed. A reader that forgot the last field would still succeed, and the bytes
  // left in `r` are what give it away.
  t.readWhole = ReadFields(r, &back) && r.remaining() == 0;
  // Writing `back` again lets the test compare bytes, so the records need no equality operator.
  // The price is that a field missing from the shared table is not seen here; the size check has
  // to catch it.
  t.rewritten = WriteFields(back);
  return t;
}

// Nine different values, so that two swapped cells change the bytes. The last column is 2.30 fixed
// point and the others 16.16: 0x00020000 is 2.0, while 0x10000000 in the third cell is 0.25.
// Negative cells exercise the sign.
const Matrix kSomeMatrix = {0x00020000, -0x00010000, 0x10000000,  3,         0x00008000,
                            -5,         0x00640000,  -0x00C80000, 0x20000000};

// A version 1 header stores its times and duration in 64 bits. The values given to it do not fit
// in 32: 0x100000002 cut to the low word would come back as 2. The version 0 values are small,
// because its fields have no room for more.
MvhdFields SomeMvhd(std::uint8_t version) {
  MvhdFields f;
  f.version = version;
  f.flags = 0x010203;
  f.creationTime = version == 1 ? 0x100000002ull : 3;
  f.modificationTime = 4;
  f.timeScale = 600;
  f.duration = version == 1 ? 0x700000008ull : 9;
  // Fractions that are sums of powers of two survive the conversion to fixed point exactly: 1.5
  // becomes 0x00018000 in 16.16 and 0.75 becomes 0x00C0 in 8.8.
  f.preferredRate = 1.5;
  f.preferredVolume = 0.75;
  f.matrix = kSomeMatrix;
  f.previewTime = 10;
  f.previewDuration = 11;
  f.posterTime = 12;
  f.selectionTime = 13;
  f.selectionDuration = 14;
  f.currentTime = 15;
  f.nextTrackId = 16;
  return f;
}

TkhdFields SomeTkhd(std::uint8_t version) {
  TkhdFields f;
  f.version = version;
  f.flags = 0x00000F;
  f.creationTime = 1;
  // The wide value sits in the modification time here and in the creation time in SomeMvhd, so
  // between them both time fields are tried beyond 32 bits.
  f.modificationTime = version == 1 ? 0x200000003ull : 2;
  f.trackId = 7;
  f.duration = 99;
  // Negative, as is the volume below, so that a reader treating these 16-bit fields as unsigned
  // would return another value.
  f.layer = -1;
  f.alternateGroup = 2;
  f.volume = -0.5;
  f.matrix = kSomeMatrix;
  f.width = 640.25;
  f.height = 480.5;
  return f;
}

MdhdFields SomeMdhd(std::uint8_t version) {
  MdhdFields f;
  f.version = version;
  f.flags = 5;
  f.creationTime = 6;
  f.modificationTime = 7;
  f.timeScale = 8;
  // 0x900000000 is 38654705664, the number the listing test below expects to see in decimal.
  // Changing it means changing that expectation as well.
  f.duration = version == 1 ? 0x900000000ull : 9;
  f.language = 0x55C4;
  f.quality = 3;
  return f;
}

HdlrFields SomeHdlr() {
  HdlrFields f;
  f.version = 1;
  f.flags = 2;
  f.componentType = "mhlr";
  f.componentSubtype = "obje";
  f.componentManufacturer = "appl";
  f.componentFlags = 0x80000001;
  f.componentFlagsMask = 0x0001028C;
  // The escape \xFC is one Latin-1 byte and ends before the 'r', which is no hex digit. The name
  // has 32 bytes, and with its count byte in front it gives the 24 + 1 + 32 that EveryRecord
  // expects; a name stored as UTF-8 would be one byte longer.
  f.componentName = "QTVR Mediensteuerung f\xFCr Objekte";
  return f;
}

VmhdFields SomeVmhd() {
  VmhdFields f;
  f.version = 1;
  f.flags = 1;
  f.graphicsMode = 0x0024;
  f.opcolorRed = 1;
  f.opcolorGreen = 2;
  f.opcolorBlue = 3;
  return f;
}

GminFields SomeGmin() {
  GminFields f;
  // The video header's fields are nested whole, so the 12 bytes of 'vmhd' are followed by 4 more
  // for the balance and its padding, 16 in all.
  f.video = SomeVmhd();
  f.balance = -7;
  return f;
}

ElstFields SomeElst(std::uint8_t version) {
  ElstFields f;
  f.version = version;
  f.flags = 1;
  // Two entries show that the reader steps by the right entry size: 4 + 4 + 4 bytes in version 0,
  // 8 + 8 + 4 in version 1. The media time -1 must keep its sign at either width, and the second
  // duration needs the 64 bits of version 1.
  f.entries = {{10, -1, 0x00008000}, {version == 1 ? 0x100000000ull : 20, 30, kFixedOne}};
  return f;
}

VideoFields SomeVideo() {
  VideoFields f;
  f.version = 1;
  f.revisionLevel = 2;
  f.vendor = "FFMP";
  f.temporalQuality = 3;
  f.spatialQuality = 0x200;
  f.width = 321;
  f.height = 123;
  f.horizontalResolution = 300.5;
  f.verticalResolution = 150.25;
  f.dataSize = 4;
  f.frameCount = 2;
  // The format gives the name a fixed 32 bytes, a count and its characters, so these 12 characters
  // take as much room as a longer name would and the fields stay at 70 bytes.
  f.compressorName = "Photo - JPEG";
  f.depth = 32;
  f.colorTableId = 5;
  return f;
}

// A sample size of 0 says that a table of sizes follows, one per sample; any other size holds for
// all samples and no table is stored. With three samples that is 12 + 3 * 4 bytes against 12.
StszFields SomeStsz(bool table) {
  StszFields f;
  f.version = 1;
  f.flags = 1;
  f.sampleSize = table ? 0 : 140;
  f.sampleCount = 3;
  if (table) f.entries = {{100}, {200}, {300}};
  return f;
}

NavgFields SomeNavg() {
  NavgFields f;
  f.versionNumber = 1;
  f.numberOfColumns = 36;
  f.numberOfRows = 5;
  f.reserved1 = 2;
  f.loopSize = 3;
  f.frameDuration = 600;
  f.movieType = 4;
  f.loopTicks = 5;
  f.fieldOfView = 50.5;
  f.startHPan = -10;
  f.endHPan = 350;
  // The end of the vertical range is stored before its start, unlike the horizontal pair above.
  // The two values differ in sign, so reading them in the wrong order would show.
  f.endVPan = -90;
  f.startVPan = 90;
  f.initialHPan = 90.25;
  f.initialVPan = -0.5;
  f.reserved2 = 6;
  return f;
}

ObjiFields SomeObji() {
  ObjiFields f;
  f.majorVersion = 3;
  f.minorVersion = 1;
  f.movieType = 5;
  f.viewStateCount = 2;
  f.defaultViewState = 2;
  f.mouseDownViewState = 3;
  f.viewDuration = 600;
  f.columns = 36;
  f.rows = 5;
  f.mouseMotionScale = 90.5f;
  f.minPan = -180;
  f.maxPan = 180;
  f.defaultPan = 45;
  f.minTilt = 90;
  f.maxTilt = -90;
  f.defaultTilt = 10;
  f.minFieldOfView = 5;
  f.fieldOfView = 60;
  f.defaultFieldOfView = 30;
  f.defaultViewCenterH = 0.25f;
  f.defaultViewCenterV = -0.25f;
  f.viewRate = -2;
  f.frameRate = 12.5f;
  f.animationSettings = animation::kAnimateViews | animation::kPalindromeViews;
  // Chosen to differ from the bits a default record carries, which are wrap pan and the two
  // reversed controls (0x19, checked further down).
  f.controlSettings = control::kWrapTilt | control::kCanZoom;
  return f;
}

// A run of two samples holding the fields that `flags` bring, each different
// from its default.
TrunFields SomeTrun(std::uint32_t flags) {
  TrunFields f;
  f.version = 1;
  f.flags = flags;
  f.sampleCount = 2;
  if (flags & trun_flag::kDataOffset) f.dataOffset = -8;
  if (flags & trun_flag::kFirstSampleFlags) f.firstSampleFlags = 0x02000000;
  // When the flags give a sample no bytes, there is nothing to store for it, so the run keeps its
  // count of 2 and an empty list. For flags 0x000004 the whole body is 4 bytes of version and
  // flags, 4 of count and 4 of first sample flags: 12.
  if (EntrySize<TrunSample>(1, flags) == 0) return f;
  const auto some = [&](std::uint32_t duration, std::uint32_t size, std::uint32_t sampleFlags,
                        std::int32_t offset) {
    // Fields whose flag is absent keep their defaults, because the writer drops them and a reader
    // could not bring them back.
    TrunSample s;
    if (flags & trun_flag::kSampleDuration) s.duration = duration;
    if (flags & trun_flag::kSampleSize) s.size = size;
    if (flags & trun_flag::kSampleFlags) s.flags = sampleFlags;
    if (flags & trun_flag::kSampleCompositionOffset) s.compositionOffset = offset;
    return s;
  };
  f.samples = {some(512, 9000, 0x02000000, 1024), some(1024, 800, 0x01010000, -512)};
  return f;
}

std::vector<RoundTrip> EveryRecord() {
  // Sizes are written as fixed part plus count times entry size, to be checked against the format
  // by eye. Optional fields add up by flag: 0x02003B in 'tfhd' brings an 8-byte base offset and
  // four 4-byte fields, its bit 0x020000 bringing none, hence 8 + 8 + 4 * 4. A file atom header of
  // size 1 grows from 8 to 16 bytes for its 64-bit size.
  return {
      Trip("file atom header", FileAtomHeader{100, "moov", 0}, 8),
      Trip("file atom header of a 64-bit size", FileAtomHeader{1, "mdat", 1ull << 33}, 16),
      Trip("QT atom header", QtAtomHeader{32, "obji", 1, 2}, 20),
      Trip("QT atom container header", QtAtomContainerHeader{3}, 12),
      Trip("ftyp: its brands to the end of the body",
           FtypFields{"isom", 0x200, {"isom", "iso2", "mp41"}}, 8 + 3 * 4),
      Trip("mvhd version 0", SomeMvhd(0), 100),
      Trip("mvhd version 1: 64-bit times and duration", SomeMvhd(1), 112),
      Trip("tkhd version 0", SomeTkhd(0), 84),
      Trip("tkhd version 1", SomeTkhd(1), 96),
      Trip("mdhd version 0", SomeMdhd(0), 24),
      Trip("mdhd version 1", SomeMdhd(1), 36),
      Trip("hdlr: a counted Latin-1 name", SomeHdlr(), 24 + 1 + 32),
      Trip("vmhd", SomeVmhd(), 12),
      Trip("gmin", SomeGmin(), 16),
      Trip("elst version 0", SomeElst(0), 8 + 2 * 12),
      Trip("elst version 1", SomeElst(1), 8 + 2 * 20),
      Trip("dref", DrefFields{1, 2, 3}, 8),
      Trip("alis data reference", DataReferenceFields{1, 0x000002}, 4),
      Trip("stsd", StsdFields{1, 2, 3}, 8),
      Trip("sample description entry header", SampleEntryHeader{86, "jpeg", 2}, 16),
      Trip("video sample description fields", SomeVideo(), 70),
      Trip("stts", SttsFields{1, 2, {{3, 4}, {5, 6}}}, 8 + 2 * 8),
      Trip("stsc", StscFields{1, 2, {{1, 3, 1}, {4, 5, 2}}}, 8 + 2 * 12),
      Trip("stsz: a table of sizes", SomeStsz(true), 12 + 3 * 4),
      Trip("stsz: one size for all", SomeStsz(false), 12),
      Trip("stco", StcoFields{1, 2, {{1933}, {2013}}}, 8 + 2 * 4),
      Trip("co64", Co64Fields{1, 2, {{0x100000000ull}, {7}}}, 8 + 2 * 8),
      Trip("stss", StssFields{1, 2, {{1}, {9}}}, 8 + 2 * 4),
      Trip("ctts: signed offsets", CttsFields{1, 2, {{3, -1024}, {4, 512}}}, 8 + 2 * 8),
      Trip("tref reference", TrackReferenceFields{{{2}, {3}}}, 2 * 4),
      Trip("ctyp", CtypFields{"stna"}, 4),
      Trip("NAVG", SomeNavg(), 48),
      Trip("vrsc", VrscFields{3, 1, 4, 5, 6}, 24),
      Trip("nloc", NlocFields{3, 1, "pano", 7, 8}, 24),
      Trip("ndhd", NdhdFields{3, 1, "pano", 2, 3, 4}, 28),
      Trip("obji", SomeObji(), 88),
      Trip("trex", TrexFields{0, 0, 1, 1, 512, 4096, 0x01010000}, 24),
      Trip("tfdt version 0", TfdtFields{0, 0, 7}, 8),
      Trip("tfdt version 1", TfdtFields{1, 0, 1ull << 40}, 12),
      Trip("tfhd: the track alone", TfhdFields{0, 0, 3, 0, 0, 0, 0, 0}, 8),
      Trip("tfhd: every optional field",
           TfhdFields{0, 0x02003B, 3, 1ull << 35, 2, 512, 4096, 0x01010000}, 8 + 8 + 4 * 4),
      Trip("tfhd: the default duration and flags, no size",
           TfhdFields{0, 0x000028, 3, 0, 0, 512, 0, 0x00010000}, 8 + 2 * 4),
      Trip("trun: every field", SomeTrun(0x000F05), 12 + 4 + 2 * 16),
      Trip("trun: sizes alone, after a data offset", SomeTrun(0x000201), 12 + 2 * 4),
      Trip("trun: durations and signed composition offsets", SomeTrun(0x000900), 8 + 2 * 8),
      Trip("trun: samples of the defaults take no bytes", SomeTrun(0x000004), 12),
  };
}

TEST(AtomRecords, EveryRecordWrittenThenReadComesBackInTheFormatsSize) {
  for (const RoundTrip& t : EveryRecord()) {
    SCOPED_TRACE(t.label);
    // Guards against a table that is wrong in the same way for both directions: a 2-byte field
    // listed as 4 bytes would still make the round trip, but not in this size.
    EXPECT_EQ(t.written.size(), t.formatSize);
    EXPECT_TRUE(t.readWhole);
    EXPECT_EQ(Hex(Str(t.rewritten)), Hex(Str(t.written)));
  }
}

// The shared kinds, at the byte: written out from the format, not by the tables.
TEST(AtomRecords, SharedFieldKindsHaveTheFormatsBytes) {
  struct Case {
    const char* label;
    Bytes bytes;
    const char* expected;
  };
  TkhdFields tkhd;
  tkhd.flags = kTrackEnabledInMovieInPreviewInPoster;
  tkhd.volume = -0.5;
  tkhd.width = 640.5;
  // 1/65536 is the lowest bit of a 16.16 number, so a conversion that lost precision would write
  // zero.
  tkhd.height = 1.0 / 65536;
  const Bytes tkhdBytes = WriteFields(tkhd);
  // Cuts `n` bytes out of the version 0 track header. Its offsets are fixed: volume at 36, matrix
  // at 40, width at 76 and height at 80, ending at 84. In version 1 they would lie 12 bytes
  // further on.
  const auto slice = [&](std::size_t at, std::size_t n) {
    return Bytes(tkhdBytes.begin() + static_cast<std::ptrdiff_t>(at),
                 tkhdBytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  };
  // A default record, since the defaults of this one are the values ovix writes.
  const Bytes obji = WriteFields(ObjiFields{});
  const auto slice32 = [](const Bytes& b, std::size_t at) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  // The numbers can be worked out by hand: -0.5 * 256 is -128, or FF 80 in 16 bits, and 640.5 *
  // 65536 is 0x02808000. Expected strings mix hex pairs with quoted characters, the spaces being
  // there for the eye.
  const Case cases[] = {
      {"version 0 and 24-bit flags", slice(0, 4), "00 00 00 0F"},
      {"8.8 volume -0.5", slice(36, 2), "FF 80"},
      {"identity matrix, the last column 2.30", slice(40, 36),
       "00 01 00 00  00 00 00 00  00 00 00 00"
       " 00 00 00 00  00 01 00 00  00 00 00 00"
       " 00 00 00 00  00 00 00 00  40 00 00 00"},
      {"16.16 width 640.5", slice(76, 4), "02 80 80 00"},
      {"16.16 height, its smallest step", slice(80, 4), "00 00 00 01"},
      {"a four-character code and reserved zeros", WriteFields(NlocFields{2, 0, "obje", 0, 0}),
       "00 02 00 00 'obje' 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"},
      {"IEEE float: the mouse motion scale 270 ovix writes", slice32(obji, 24), "43 87 00 00"},
      {"the control bits ovix writes: wrap pan, reverse both controls", slice32(obji, 84),
       "00 00 00 19"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(Str(c.bytes)), Hex(ExpectedBytes(c.expected))) << c.label;
}

// The listing walks the same table: names from it, values as read.
TEST(AtomRecords, TheListingNamesEveryListedFieldOfTheTable) {
  const Bytes body = WriteFields(SomeMdhd(1));
  const AtomFields listed = DecodeFileAtom("mdhd", "mdia", body, 10);
  std::vector<std::string> names, values;
  for (const AtomField& f : listed.fields) {
    names.push_back(f.name);
    values.push_back(f.value);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"version", "flags", "creation_time", "modification_time",
                                      "time_scale", "duration", "language", "quality"}));
  // Flags are listed as six hex digits and the others as decimal; the language 0x55C4 therefore
  // shows as 21956.
  EXPECT_EQ(values, (std::vector<std::string>{"1", "0x000005", "6", "7", "8", "38654705664",
                                              "21956", "3"}));
  EXPECT_FALSE(listed.truncated);

  const AtomFields elst = DecodeFileAtom("elst", "edts", WriteFields(SomeElst(0)), 10);
  ASSERT_EQ(elst.tables.size(), 1u);
  EXPECT_EQ(elst.tables[0].columns,
            (std::vector<std::string>{"track_duration", "media_time", "media_rate"}));
  // Table cells hold the stored integers, not converted ones: the rate one half stays 0x8000, and
  // the media time keeps its sign.
  EXPECT_EQ(elst.tables[0].rows,
            (std::vector<std::vector<std::int64_t>>{{10, -1, 0x8000}, {20, 30, 0x10000}}));
}

// 'ftyp' lists its compatible brands as one field; bytes too few for one more
// brand are not one, and a body cut inside the fixed fields lists what it holds.
TEST(AtomRecords, TheFileTypeListsItsBrandsAsOneField) {
  struct Case {
    const char* label;
    const char* body;
    std::vector<std::string> fields;  // name=value
    bool truncated;
  };
  // The fixed part is 8 bytes and each brand 4 more. Two bytes left over neither become a brand
  // nor count as truncation, whereas a body of 6 bytes ends inside the minor version: that field
  // and the brands after it are then not listed, and the result is marked truncated.
  const Case cases[] = {
      {"FFmpeg's mp4",
       "'isom' 00 00 02 00 'isom' 'iso2' 'avc1' 'mp41'",
       {"major_brand=isom", "minor_version=512", "compatible_brands=isom iso2 avc1 mp41"},
       false},
      {"no compatible brands",
       "'qt  ' 20 05 03 00",
       {"major_brand=qt  ", "minor_version=537199360", "compatible_brands="},
       false},
      {"two stray bytes after the last brand",
       "'qt  ' 00 00 00 01 'qt  ' 61 62",
       {"major_brand=qt  ", "minor_version=1", "compatible_brands=qt  "},
       false},
      {"cut inside the minor version", "'M4V ' 00 00", {"major_brand=M4V "}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string body = ExpectedBytes(c.body);
    const AtomFields listed =
        DecodeFileAtom("ftyp", "\0\0\0\0", Bytes(body.begin(), body.end()), 10);
    std::vector<std::string> fields;
    // Joining name and value lets one comparison cover the fields' order, names and contents.
    for (const AtomField& f : listed.fields) fields.push_back(f.name + "=" + f.value);
    EXPECT_TRUE(listed.known);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(listed.truncated, c.truncated);
  }
}

// The fields of 'tfhd' and 'trun' follow their flags, at the byte.
TEST(AtomRecords, TheFragmentsFieldsAreThoseTheirFlagsBring) {
  struct Case {
    const char* label;
    Bytes bytes;
    const char* expected;
  };
  // A 9 marks a value whose flag is not set, so a 9 turning up in the output would mean a field
  // was written without its flag. Flags 0x000A05 bring the data offset, the first sample flags,
  // and a size and an offset per sample.
  const Case cases[] = {
      {"tfhd: base data offset and default size",
       WriteFields(TfhdFields{0, 0x000011, 1, 0x123456789ull, 9, 9, 4096, 9}),
       "00 00 00 11  00 00 00 01  00 00 00 01 23 45 67 89  00 00 10 00"},
      {"trun: data offset, first sample flags, then each size and offset",
       WriteFields(TrunFields{1, 0x000A05, 2, -8, 0x02000000, {{9, 100, 9, -1}, {9, 200, 9, 3}}}),
       "01 00 0A 05  00 00 00 02  FF FF FF F8  02 00 00 00"
       "  00 00 00 64 FF FF FF FF  00 00 00 C8 00 00 00 03"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(Str(c.bytes)), Hex(ExpectedBytes(c.expected))) << c.label;

  // The listing: the run's table has the columns of its flags; a run whose
  // samples take the defaults has no rows to show, and is not cut short.
  const AtomFields sizes = DecodeFileAtom("trun", "traf", WriteFields(SomeTrun(0x000201)), 10);
  ASSERT_EQ(sizes.tables.size(), 1u);
  EXPECT_EQ(sizes.tables[0].columns, (std::vector<std::string>{"sample_size"}));
  EXPECT_EQ(sizes.tables[0].rows, (std::vector<std::vector<std::int64_t>>{{9000}, {800}}));
  const AtomFields defaults = DecodeFileAtom("trun", "traf", WriteFields(SomeTrun(0x000004)), 10);
  ASSERT_EQ(defaults.tables.size(), 1u);
  EXPECT_TRUE(defaults.tables[0].columns.empty());
  EXPECT_TRUE(defaults.tables[0].rows.empty());
  // The total still counts the two samples of the run although no row is shown, which tells this
  // table apart from that of an empty run.
  EXPECT_EQ(defaults.tables[0].total, 2u);
  EXPECT_FALSE(defaults.truncated);
}

}  // namespace
}  // namespace ovix::test
