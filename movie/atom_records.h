#pragma once
// One record per atom that the movie writer writes or the reader reads, each
// with its field table in file order (see field_table.h): the file type, the movie, track
// and media headers, the handlers, the media information headers, the edit
// list, the data references, the sample tables, the user data, the QT atoms
// of the QuickTime VR tracks and the QTVR 1.0 'NAVG' item.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/field_table.h"

namespace ovix {

/// animationSettings bits of 'obji'.
namespace animation {
constexpr std::uint32_t kAnimateViewFrames = 1u << 0;
constexpr std::uint32_t kPalindromeViewFrames = 1u << 1;
constexpr std::uint32_t kStartViewFramesAtFirst = 1u << 2;
constexpr std::uint32_t kAnimateViews = 1u << 3;
constexpr std::uint32_t kPalindromeViews = 1u << 4;
constexpr std::uint32_t kSyncViewToFrameRate = 1u << 5;
constexpr std::uint32_t kDontLoopViewFrames = 1u << 6;
constexpr std::uint32_t kPlayEveryFrame = 1u << 7;
}  // namespace animation

/// controlSettings bits of 'obji'.
namespace control {
constexpr std::uint32_t kWrapPan = 1u << 0;
constexpr std::uint32_t kWrapTilt = 1u << 1;
constexpr std::uint32_t kCanZoom = 1u << 2;
constexpr std::uint32_t kReverseHControl = 1u << 3;
constexpr std::uint32_t kReverseVControl = 1u << 4;
constexpr std::uint32_t kSwapHVControl = 1u << 5;
constexpr std::uint32_t kTranslation = 1u << 6;
}  // namespace control

/// A settings bit of 'obji' and its name, as the summary and JSON give it.
struct NamedBit {
  std::uint32_t bit;
  const char* name;
};

/// The animationSettings bits, in bit order.
inline constexpr NamedBit kAnimationBits[] = {
    {animation::kAnimateViewFrames, "animate view frames"},
    {animation::kPalindromeViewFrames, "palindrome view frames"},
    {animation::kStartViewFramesAtFirst, "start view frames at the first"},
    {animation::kAnimateViews, "animate views"},
    {animation::kPalindromeViews, "palindrome views"},
    {animation::kSyncViewToFrameRate, "sync view to frame rate"},
    {animation::kDontLoopViewFrames, "don't loop view frames"},
    {animation::kPlayEveryFrame, "play every frame"},
};

/// The controlSettings bits, in bit order.
inline constexpr NamedBit kControlBits[] = {
    {control::kWrapPan, "wrap pan"},
    {control::kWrapTilt, "wrap tilt"},
    {control::kCanZoom, "can zoom"},
    {control::kReverseHControl, "reverse horizontal control"},
    {control::kReverseVControl, "reverse vertical control"},
    {control::kSwapHVControl, "swap horizontal and vertical control"},
    {control::kTranslation, "translation"},
};

/// 'tkhd' flags: the track is enabled, in the movie, in its preview and in its poster.
constexpr std::uint32_t kTrackEnabledInMovieInPreviewInPoster = 0x0F;
/// A data reference's flags: the data lies in the movie's own file.
constexpr std::uint32_t kDataInSameFile = 0x000001;
/// Volume 255/256 (00 FF): the most an 8.8 field holds below 1.0.
constexpr double kVolumeJustBelowOne = 255.0 / 256.0;

// ---- Atom headers ------------------------------------------------------------

/// The header of a file atom: its size (header included; 0: to the end of
/// the file or its parent; 1: the 64-bit size that follows the type) and type.
struct FileAtomHeader {
  std::uint32_t size = 0;
  FourCC type{"\0\0\0\0"};
  std::uint64_t largeSize = 0;  // where size is 1

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("size", r.size);
    w.Code("type", r.type);
    if (r.size == kLargeAtomSize) w.U64("large_size", r.largeSize);
  }

  /// The size field that says the 64-bit one follows.
  static constexpr std::uint32_t kLargeAtomSize = 1;
};

/// The header of a QT atom, in a QT atom container: its size (header
/// included), type and ID, then its child count between reserved fields.
struct QtAtomHeader {
  std::uint32_t size = 0;
  FourCC type{"\0\0\0\0"};
  std::uint32_t atomId = 0;
  std::uint16_t childCount = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("size", r.size);
    w.Code("type", r.type);
    w.U32("atom_id", r.atomId);
    w.Reserved(2);
    w.U16("child_count", r.childCount);
    w.Reserved(4);
  }
};

/// The header of a QT atom container: ten reserved bytes and a lock count.
struct QtAtomContainerHeader {
  std::uint16_t lockCount = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Reserved(10);
    w.U16("lock_count", r.lockCount);
  }
};

// ---- Headers -------------------------------------------------------------

/// 'ftyp': the brand a file follows, its version, and the brands it is also
/// readable as, up to the end of the body.
struct FtypFields {
  FourCC majorBrand{"\0\0\0\0"};
  std::uint32_t minorVersion = 0;
  std::vector<FourCC> compatibleBrands;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Code("major_brand", r.majorBrand);
    w.U32("minor_version", r.minorVersion);
    w.CodesToEnd("compatible_brands", r.compatibleBrands);
  }
};

struct MvhdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t creationTime = 0;  // seconds since 1904
  std::uint64_t modificationTime = 0;
  std::uint32_t timeScale = 0;
  std::uint64_t duration = 0;
  double preferredRate = 1.0;
  double preferredVolume = 1.0;
  Matrix matrix = kIdentityMatrix;
  std::uint32_t previewTime = 0;
  std::uint32_t previewDuration = 0;
  std::uint32_t posterTime = 0;
  std::uint32_t selectionTime = 0;
  std::uint32_t selectionDuration = 0;
  std::uint32_t currentTime = 0;
  std::uint32_t nextTrackId = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Wide("creation_time", r.creationTime);
    w.Wide("modification_time", r.modificationTime);
    w.U32("time_scale", r.timeScale);
    w.Wide("duration", r.duration);
    w.Fixed16_16("preferred_rate", r.preferredRate);
    w.Fixed8_8("preferred_volume", r.preferredVolume);
    w.Reserved(10);
    w.MatrixField("matrix", r.matrix);
    w.U32("preview_time", r.previewTime);
    w.U32("preview_duration", r.previewDuration);
    w.U32("poster_time", r.posterTime);
    w.U32("selection_time", r.selectionTime);
    w.U32("selection_duration", r.selectionDuration);
    w.U32("current_time", r.currentTime);
    w.U32("next_track_id", r.nextTrackId);
  }
};

struct TkhdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t trackId = 0;
  std::uint64_t duration = 0;
  std::int16_t layer = 0;
  std::int16_t alternateGroup = 0;
  double volume = 0;
  Matrix matrix = kIdentityMatrix;
  double width = 0;  // pixels, 16.16
  double height = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Wide("creation_time", r.creationTime);
    w.Wide("modification_time", r.modificationTime);
    w.U32("track_id", r.trackId);
    w.Reserved(4);
    w.Wide("duration", r.duration);
    w.Reserved(8);
    w.S16("layer", r.layer);
    w.S16("alternate_group", r.alternateGroup);
    w.Fixed8_8("volume", r.volume);
    w.Reserved(2);
    w.MatrixField("matrix", r.matrix);
    w.Fixed16_16("width", r.width);
    w.Fixed16_16("height", r.height);
  }
};

struct MdhdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t timeScale = 0;
  std::uint64_t duration = 0;
  std::uint16_t language = 0;
  std::uint16_t quality = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Wide("creation_time", r.creationTime);
    w.Wide("modification_time", r.modificationTime);
    w.U32("time_scale", r.timeScale);
    w.Wide("duration", r.duration);
    w.U16("language", r.language);
    w.U16("quality", r.quality);
  }
};

struct HdlrFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  FourCC componentType{"\0\0\0\0"};  // 'mhlr' media handler, 'dhlr' data handler
  FourCC componentSubtype{"\0\0\0\0"};
  FourCC componentManufacturer{"\0\0\0\0"};
  std::uint32_t componentFlags = 0;
  std::uint32_t componentFlagsMask = 0;
  std::string componentName;  // Latin-1

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Code("component_type", r.componentType);
    w.Code("component_subtype", r.componentSubtype);
    w.Code("component_manufacturer", r.componentManufacturer);
    w.Hex32("component_flags", r.componentFlags);
    w.Hex32("component_flags_mask", r.componentFlagsMask);
    w.ComponentName("component_name", r.componentName);
  }
};

/// Graphics mode dither copy, and the grey opcolor QuickTime writes with it.
constexpr std::uint16_t kGraphicsModeDitherCopy = 0x0040;
constexpr std::uint16_t kOpcolorGray = 0x8000;

struct VmhdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint16_t graphicsMode = kGraphicsModeDitherCopy;
  std::uint16_t opcolorRed = kOpcolorGray;
  std::uint16_t opcolorGreen = kOpcolorGray;
  std::uint16_t opcolorBlue = kOpcolorGray;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Hex16("graphics_mode", r.graphicsMode);
    w.U16("opcolor_red", r.opcolorRed);
    w.U16("opcolor_green", r.opcolorGreen);
    w.U16("opcolor_blue", r.opcolorBlue);
  }
};

/// The base media information of 'gmhd': the video fields and a balance.
struct GminFields {
  VmhdFields video;
  std::int16_t balance = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    VmhdFields::Table(w, r.video);
    w.S16("balance", r.balance);
    w.Reserved(2);
  }
};

// ---- Edits and data references --------------------------------------------

struct EditEntry {
  std::uint64_t trackDuration = 0;  // in the movie's time scale
  std::int64_t mediaTime = 0;       // -1: an empty edit
  std::uint32_t mediaRate = kFixedOne;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Wide("track_duration", r.trackDuration);
    w.SignedWide("media_time", r.mediaTime);
    w.U32("media_rate", r.mediaRate);
  }
};

struct ElstFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<EditEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

/// 'dref': its entries are atoms of their own ('alis', 'url ') that follow.
struct DrefFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("entry_count", r.entryCount);
  }
};

/// A data reference entry ('alis') with no data: flags say where the data lies.
struct DataReferenceFields {
  std::uint8_t version = 0;
  std::uint32_t flags = kDataInSameFile;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
  }
};

// ---- Sample tables ---------------------------------------------------------

/// 'stsd' up to its entries, which follow as sample description entries.
struct StsdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("entry_count", r.entryCount);
  }
};

/// The header of a sample description entry; the entry's own fields follow.
struct SampleEntryHeader {
  std::uint32_t size = 0;  // of the whole entry
  FourCC format{"\0\0\0\0"};
  std::uint16_t dataReferenceIndex = 1;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("size", r.size);
    w.Code("data_format", r.format);
    w.Reserved(6);
    w.U16("data_reference_index", r.dataReferenceIndex);
  }
};

/// The fields of a video sample description that follow the entry header.
/// Walks the entries of a 'stsd' body, `r` standing after its fields: for
/// each of the first `count`, `entry(index, ByteReader of the whole entry,
/// header)`, until one whose size is below its header or runs past the end,
/// for which `broken(index, header)` is called instead. Each entry's bytes
/// are its own; `r` ends after the last whole one.
template <typename Entry, typename Broken>
void WalkSampleEntries(ByteReader& r, std::uint32_t count, Entry entry, Broken broken) {
  const std::size_t headerSize = RecordSize<SampleEntryHeader>();
  for (std::uint32_t i = 0; i < count && r.remaining() >= headerSize; ++i) {
    ByteReader whole(r.here(), r.remaining());
    ByteReader headerBytes = whole;
    SampleEntryHeader header;
    ReadFields(headerBytes, &header);
    if (header.size < headerSize || header.size > r.remaining()) {
      broken(i, header);
      return;
    }
    entry(i, ByteReader(r.here(), header.size), header);
    r.Skip(header.size);
  }
}

struct VideoFields {
  std::uint16_t version = 0;
  std::uint16_t revisionLevel = 0;
  FourCC vendor{"\0\0\0\0"};
  std::uint32_t temporalQuality = 0;
  std::uint32_t spatialQuality = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  double horizontalResolution = 72;  // pixels per inch
  double verticalResolution = 72;
  std::uint32_t dataSize = 0;
  std::uint16_t frameCount = 1;  // frames in each sample
  std::string compressorName;
  std::uint16_t depth = 0;
  std::int16_t colorTableId = -1;  // -1: no color table

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16(kUnlisted, r.version);
    w.U16(kUnlisted, r.revisionLevel);
    w.Code(kUnlisted, r.vendor);
    w.U32(kUnlisted, r.temporalQuality);
    w.U32(kUnlisted, r.spatialQuality);
    w.U16("width", r.width);
    w.U16("height", r.height);
    w.Fixed16_16("horizontal_resolution", r.horizontalResolution);
    w.Fixed16_16("vertical_resolution", r.verticalResolution);
    w.U32(kUnlisted, r.dataSize);
    w.U16("frame_count", r.frameCount);
    w.PaddedName("compressor_name", r.compressorName, 32);
    w.U16("depth", r.depth);
    w.S16("color_table_id", r.colorTableId);
  }
};

struct TimeToSampleEntry {
  std::uint32_t sampleCount = 0;
  std::uint32_t sampleDuration = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("sample_count", r.sampleCount);
    w.U32("sample_duration", r.sampleDuration);
  }
};

struct SttsFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<TimeToSampleEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

/// A run of chunks from `firstChunk` (1-based) on, each of `samplesPerChunk` samples.
struct SampleToChunkEntry {
  std::uint32_t firstChunk = 1;
  std::uint32_t samplesPerChunk = 0;
  std::uint32_t sampleDescriptionId = 1;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("first_chunk", r.firstChunk);
    w.U32("samples_per_chunk", r.samplesPerChunk);
    w.U32("sample_description_id", r.sampleDescriptionId);
  }
};

struct StscFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<SampleToChunkEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

struct SampleSizeEntry {
  std::uint32_t size = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("entry_size", r.size);
  }
};

/// 'stsz': one size for every sample, or (`sampleSize` 0) a table of sizes.
struct StszFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t sampleSize = 0;
  std::uint32_t sampleCount = 0;
  std::vector<SampleSizeEntry> entries;  // only when sampleSize is 0

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("sample_size", r.sampleSize);
    w.U32("sample_count", r.sampleCount);
    if (r.sampleSize == 0) w.Rows("entries", r.entries, r.sampleCount);
  }
};

struct ChunkOffsetEntry {
  std::uint32_t offset = 0;  // from the start of the file

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("chunk_offset", r.offset);
  }
};

struct StcoFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<ChunkOffsetEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

struct ChunkOffset64Entry {
  std::uint64_t offset = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U64("chunk_offset", r.offset);
  }
};

struct Co64Fields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<ChunkOffset64Entry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

/// How much later than its decode time a run of samples is shown.
struct CompositionOffsetEntry {
  std::uint32_t sampleCount = 0;
  std::int32_t offset = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("sample_count", r.sampleCount);
    w.S32("composition_offset", r.offset);
  }
};

struct CttsFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<CompositionOffsetEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

struct SyncSampleEntry {
  std::uint32_t sampleNumber = 0;  // 1-based

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("sample_number", r.sampleNumber);
  }
};

struct StssFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::vector<SyncSampleEntry> entries;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Count("entry_count", r.entries);
    w.Rows("entries", r.entries);
  }
};

// ---- Movie fragments ---------------------------------------------------------

/// 'trex' in 'mvex': the defaults of a track's samples in fragments.
struct TrexFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t trackId = 0;
  std::uint32_t defaultSampleDescriptionIndex = 0;
  std::uint32_t defaultSampleDuration = 0;
  std::uint32_t defaultSampleSize = 0;
  std::uint32_t defaultSampleFlags = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("track_id", r.trackId);
    w.U32("default_sample_description_index", r.defaultSampleDescriptionIndex);
    w.U32("default_sample_duration", r.defaultSampleDuration);
    w.U32("default_sample_size", r.defaultSampleSize);
    w.Hex32("default_sample_flags", r.defaultSampleFlags);
  }
};

/// 'tfdt': when the first sample of a track fragment is decoded, in media time.
struct TfdtFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint64_t baseMediaDecodeTime = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.Wide("base_media_decode_time", r.baseMediaDecodeTime);
  }
};

/// 'tfhd' flags: which of its optional fields follow the track ID, and
/// where the fragment's sample data is counted from.
namespace tfhd_flag {
inline constexpr std::uint32_t kBaseDataOffset = 0x000001;
inline constexpr std::uint32_t kSampleDescriptionIndex = 0x000002;
inline constexpr std::uint32_t kDefaultSampleDuration = 0x000008;
inline constexpr std::uint32_t kDefaultSampleSize = 0x000010;
inline constexpr std::uint32_t kDefaultSampleFlags = 0x000020;
inline constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;
}  // namespace tfhd_flag

/// 'tfhd': a track fragment's track, and the defaults its flags bring.
struct TfhdFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t trackId = 0;
  std::uint64_t baseDataOffset = 0;
  std::uint32_t sampleDescriptionIndex = 0;
  std::uint32_t defaultSampleDuration = 0;
  std::uint32_t defaultSampleSize = 0;
  std::uint32_t defaultSampleFlags = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("track_id", r.trackId);
    if (r.flags & tfhd_flag::kBaseDataOffset) w.U64("base_data_offset", r.baseDataOffset);
    if (r.flags & tfhd_flag::kSampleDescriptionIndex)
      w.U32("sample_description_index", r.sampleDescriptionIndex);
    if (r.flags & tfhd_flag::kDefaultSampleDuration)
      w.U32("default_sample_duration", r.defaultSampleDuration);
    if (r.flags & tfhd_flag::kDefaultSampleSize) w.U32("default_sample_size", r.defaultSampleSize);
    if (r.flags & tfhd_flag::kDefaultSampleFlags)
      w.Hex32("default_sample_flags", r.defaultSampleFlags);
  }
};

/// 'trun' flags: what a track run holds once, and for each sample.
namespace trun_flag {
inline constexpr std::uint32_t kDataOffset = 0x000001;
inline constexpr std::uint32_t kFirstSampleFlags = 0x000004;
inline constexpr std::uint32_t kSampleDuration = 0x000100;
inline constexpr std::uint32_t kSampleSize = 0x000200;
inline constexpr std::uint32_t kSampleFlags = 0x000400;
inline constexpr std::uint32_t kSampleCompositionOffset = 0x000800;
}  // namespace trun_flag

/// A sample's flags: it depends on others, not a key frame.
inline constexpr std::uint32_t kSampleIsNonSync = 0x00010000;

/// One sample of a track run: the fields the run's flags give each sample.
struct TrunSample {
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
  // Version 0 stores the offsets unsigned, yet writers store negative ones
  // in it as well; both are read signed.
  std::int32_t compositionOffset = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    if (w.flags() & trun_flag::kSampleDuration) w.U32("sample_duration", r.duration);
    if (w.flags() & trun_flag::kSampleSize) w.U32("sample_size", r.size);
    if (w.flags() & trun_flag::kSampleFlags) w.U32("sample_flags", r.flags);
    if (w.flags() & trun_flag::kSampleCompositionOffset)
      w.S32("sample_composition_offset", r.compositionOffset);
  }
};

/// 'trun': a run of a track fragment's samples, its data offset and the
/// first sample's flags where the flags bring them.
struct TrunFields {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t sampleCount = 0;
  std::int32_t dataOffset = 0;
  std::uint32_t firstSampleFlags = 0;
  std::vector<TrunSample> samples;  // none where the flags give a sample no fields

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Version(r.version);
    w.Flags(r.flags);
    w.U32("sample_count", r.sampleCount);
    if (r.flags & trun_flag::kDataOffset) w.S32("data_offset", r.dataOffset);
    if (r.flags & trun_flag::kFirstSampleFlags) w.Hex32("first_sample_flags", r.firstSampleFlags);
    w.Rows("samples", r.samples, r.sampleCount);
  }
};

// ---- Track references and user data ----------------------------------------

struct TrackIdEntry {
  std::uint32_t trackId = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U32("track_id", r.trackId);
  }
};

/// One reference atom of 'tref' (its type is the kind of reference): the tracks it names.
struct TrackReferenceFields {
  std::vector<TrackIdEntry> trackIds;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.RowsToEnd("track_ids", r.trackIds);
  }
};

/// The movie's controller type: 'qtvr' (QTVR 2.x), 'stna' (QTVR 1.0 object), ...
struct CtypFields {
  FourCC controllerType{"\0\0\0\0"};

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.Code("controller_type", r.controllerType);
  }
};

/// The fields of a QTVR 1.0 'NAVG' user data item, as stored; angles in degrees.
struct NavgFields {
  std::uint16_t versionNumber = 0;
  std::uint16_t numberOfColumns = 0;
  std::uint16_t numberOfRows = 0;
  std::uint16_t reserved1 = 0;
  std::uint16_t loopSize = 0;       // frames per view
  std::uint16_t frameDuration = 0;  // of each frame
  std::uint16_t movieType = 0;
  std::uint16_t loopTicks = 0;
  double fieldOfView = 0;
  double startHPan = 0;
  double endHPan = 0;
  double endVPan = 0;  // the tilt of the last row, stored before the first's
  double startVPan = 0;
  double initialHPan = 0;
  double initialVPan = 0;
  std::uint32_t reserved2 = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16("versionNumber", r.versionNumber);
    w.U16("numberOfColumns", r.numberOfColumns);
    w.U16("numberOfRows", r.numberOfRows);
    w.U16("reserved1", r.reserved1);
    w.U16("loopSize", r.loopSize);
    w.U16("frameDuration", r.frameDuration);
    w.U16("movieType", r.movieType);
    w.U16("loopTicks", r.loopTicks);
    w.Fixed16_16("fieldOfView", r.fieldOfView);
    w.Fixed16_16("startHPan", r.startHPan);
    w.Fixed16_16("endHPan", r.endHPan);
    w.Fixed16_16("endVPan", r.endVPan);
    w.Fixed16_16("startVPan", r.startVPan);
    w.Fixed16_16("initialHPan", r.initialHPan);
    w.Fixed16_16("initialVPan", r.initialVPan);
    w.U32("reserved2", r.reserved2);
  }
};

// ---- QT atoms of the QuickTime VR tracks -----------------------------------

constexpr std::uint16_t kQtvrMajorVersion = 2;

/// 'vrsc': the VR world header.
struct VrscFields {
  std::uint16_t majorVersion = kQtvrMajorVersion;
  std::uint16_t minorVersion = 0;
  std::uint32_t nameAtomId = 0;
  std::uint32_t defaultNodeId = 0;
  std::uint32_t vrWorldFlags = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16("majorVersion", r.majorVersion);
    w.U16("minorVersion", r.minorVersion);
    w.U32("nameAtomID", r.nameAtomId);
    w.U32("defaultNodeID", r.defaultNodeId);
    w.Hex32("vrWorldFlags", r.vrWorldFlags);
    w.Reserved(8);
  }
};

/// 'nloc': a node's type and where its data lies.
struct NlocFields {
  std::uint16_t majorVersion = kQtvrMajorVersion;
  std::uint16_t minorVersion = 0;
  FourCC nodeType{"obje"};
  std::uint32_t locationFlags = 0;
  std::uint32_t locationData = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16("majorVersion", r.majorVersion);
    w.U16("minorVersion", r.minorVersion);
    w.Code("nodeType", r.nodeType);
    w.Hex32("locationFlags", r.locationFlags);
    w.U32("locationData", r.locationData);
    w.Reserved(8);
  }
};

/// 'ndhd': the node header of a QTVR track's sample.
struct NdhdFields {
  std::uint16_t majorVersion = kQtvrMajorVersion;
  std::uint16_t minorVersion = 0;
  FourCC nodeType{"obje"};
  std::uint32_t nodeId = 0;
  std::uint32_t nameAtomId = 0;
  std::uint32_t commentAtomId = 0;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16("majorVersion", r.majorVersion);
    w.U16("minorVersion", r.minorVersion);
    w.Code("nodeType", r.nodeType);
    w.U32("nodeID", r.nodeId);
    w.U32("nameAtomID", r.nameAtomId);
    w.U32("commentAtomID", r.commentAtomId);
    w.Reserved(8);
  }
};

/// 'obji', the object node of a QTVR 2.x movie. Angles and rates are in
/// degrees. The defaults are the object ovix writes: a grabber-scroller of
/// one view state, one frame per view, pan 0 to 360 with wrapping, a field
/// of view of 120 that zooms to 10, a drag across the movie turning 270
/// degrees, and both controls reversed; the matrix and the tilt range (see
/// ObjectNode) come from the views.
struct ObjiFields {
  std::uint16_t majorVersion = 2;
  std::uint16_t minorVersion = 0;
  std::uint16_t movieType = 1;  // 1 grabber-scroller ... 5 absolute
  std::uint16_t viewStateCount = 1;
  std::uint16_t defaultViewState = 1;  // 1-based
  std::uint16_t mouseDownViewState = 1;
  std::uint32_t viewDuration = 1;  // in the image track's time scale
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  float mouseMotionScale = 270.0f;
  float minPan = 0.0f;
  float maxPan = 360.0f;
  float defaultPan = 0.0f;
  float minTilt = 0.0f;  // the tilt of row 0; may be larger than maxTilt
  float maxTilt = 0.0f;
  float defaultTilt = 0.0f;
  float minFieldOfView = 10.0f;
  float fieldOfView = 120.0f;
  float defaultFieldOfView = 120.0f;
  float defaultViewCenterH = 0.0f;
  float defaultViewCenterV = 0.0f;
  float viewRate = 1.0f;
  float frameRate = 1.0f;
  std::uint32_t animationSettings = 0;
  std::uint32_t controlSettings =
      control::kWrapPan | control::kReverseHControl | control::kReverseVControl;

  template <typename W, typename R>
  static void Table(W& w, R& r) {
    w.U16("majorVersion", r.majorVersion);
    w.U16("minorVersion", r.minorVersion);
    w.U16("movieType", r.movieType);
    w.U16("viewStateCount", r.viewStateCount);
    w.U16("defaultViewState", r.defaultViewState);
    w.U16("mouseDownViewState", r.mouseDownViewState);
    w.U32("viewDuration", r.viewDuration);
    w.U32("columns", r.columns);
    w.U32("rows", r.rows);
    w.F32("mouseMotionScale", r.mouseMotionScale);
    w.F32("minPan", r.minPan);
    w.F32("maxPan", r.maxPan);
    w.F32("defaultPan", r.defaultPan);
    w.F32("minTilt", r.minTilt);
    w.F32("maxTilt", r.maxTilt);
    w.F32("defaultTilt", r.defaultTilt);
    w.F32("minFieldOfView", r.minFieldOfView);
    w.F32("fieldOfView", r.fieldOfView);
    w.F32("defaultFieldOfView", r.defaultFieldOfView);
    w.F32("defaultViewCenterH", r.defaultViewCenterH);
    w.F32("defaultViewCenterV", r.defaultViewCenterV);
    w.F32("viewRate", r.viewRate);
    w.F32("frameRate", r.frameRate);
    w.Hex32("animationSettings", r.animationSettings);
    w.Hex32("controlSettings", r.controlSettings);
  }
};

}  // namespace ovix
