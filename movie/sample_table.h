#pragma once
// A track's sample table ('stbl') read into where every sample lies and when
// it plays: 'stsd' (descriptions), 'stts' (durations), 'stsc' (samples per
// chunk, in runs), 'stsz' (one size for all or one per sample), 'stco' or
// 'co64' (chunk offsets from the start of the file) and 'stss' (key frames).
// Every count is checked against the bytes that hold it before anything is
// allocated, and the tables are checked against each other and the file.

#include <cstdint>
#include <vector>

#include "movie/atom_records.h"
#include "movie/atom_tree.h"
#include "movie/byte_reader.h"
#include "movie/object_description.h"

namespace ovix {

struct SampleDescription {
  std::uint64_t offset = 0;  // of the entry in the file
  std::uint32_t size = 0;
  FourCC format{"\0\0\0\0"};
  Bytes rest;  // the entry after its 16-byte header
};

/// The bytes of a sample description entry's header.
inline const std::size_t kSampleEntryHeaderSize = RecordSize<SampleEntryHeader>();
/// The bytes of the video fields, the color table ID included.
inline const std::size_t kVideoFieldsSize = RecordSize<VideoFields>();
/// Reads the video fields from `rest`, the entry after its header. False when
/// `rest` ends before the depth; a color table ID cut off reads as 0.
bool ReadVideoFields(ByteReader rest, VideoFields* out);
/// What a video sample description carries in extension atoms after its
/// video fields (and its colour table, when it holds one).
struct VideoExtensions {
  /// The codec configuration that some decoders need: the body of 'avcC',
  /// 'hvcC' or 'glbl', or the decoder-specific info inside 'esds'; or nothing.
  Bytes config;
  /// The objectTypeIndication of 'esds', which names the codec of 'mp4v'; 0
  /// without one.
  std::uint8_t objectType = 0;
};
/// The extensions of `rest`, the entry after its header.
VideoExtensions ReadVideoExtensions(const Bytes& rest);

struct SampleTable {
  std::vector<SampleDescription> descriptions;
  SampleList samples;
  std::uint64_t duration = 0;  // the sum of the sample durations
};

/// The most samples one track may have here, whatever its tables say.
constexpr std::size_t kMaxSamples = 1u << 24;

/// The memory a reader keeps for the sample tables of all the tracks of one
/// movie, whatever their counts say.
constexpr std::uint64_t kSampleTableBudget = 256u << 20;

/// Reads the sample table `stbl` of `source`. Problems go to `findings`; the
/// samples that the tables place consistently are kept, unless they need
/// more than `budget` bytes (a problem), which is reduced by what they take.
SampleTable ReadSampleTable(const ByteSource& source, const FileAtom& stbl, Findings* findings,
                            std::uint64_t* budget);

}  // namespace ovix
