#pragma once
// What a QuickTime VR object movie holds, as a reader finds it: the kind of
// movie, the view matrix and its settings (the 'obji' atom of a QTVR 2.x movie,
// or the 'NAVG' user data of a QTVR 1.0 movie), and where each frame of the
// image track lies in the file. Damage that the reader finds is listed with the
// atom path and the byte offset where it lies; a description is returned for
// any bytes, so a damaged file still says as much as can be read from it.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/atom_records.h"
#include "movie/byte_writer.h"
#include "movie/finding.h"
#include "movie/sample_list.h"
#include "movie/view_map.h"

namespace ovix {

enum class MovieKind {
  NotQuickTime,    // no atom structure could be read at all
  PlainQuickTime,  // a QuickTime (or MP4) movie without a QuickTime VR object
  Qtvr1Object,     // ctyp 'stna' with a 'NAVG' user data item
  Qtvr2Object,     // ctyp 'qtvr' with QTVR, object and image tracks
};

/// The printable name of a kind: "QTVR 2.x object movie", ...
const char* MovieKindName(MovieKind kind);

/// The object node as a description holds it: the 'obji' fields of a QTVR
/// 2.x movie, or those that a QTVR 1.0 movie's 'NAVG' item gives.
using ObjectInfo = ObjiFields;

/// What a reader takes for the object fields it finds no value for: one view
/// state shown normally and while the mouse is down, a drag across the whole
/// movie turning 180 degrees, and zero for everything else (no matrix, no
/// angles, no animation, no control settings).
ObjectInfo UnreadObjectInfo();

/// The track whose frames are the views.
struct ImageTrackInfo {
  std::uint32_t trackId = 0;
  std::string path;          // of its 'trak' atom: "moov/trak[3]"
  FourCC codec{"\0\0\0\0"};  // the data format of the first sample description
  std::uint16_t width = 0;   // of the sample description
  std::uint16_t height = 0;
  std::uint16_t depth = 0;      // bits per pixel of the sample description
  std::uint32_t timeScale = 0;  // of the media header
  std::uint64_t duration = 0;   // the sum of the sample durations
  /// Its edit list: which media time each stretch of movie time shows;
  /// empty when the track has none (the media plays from movie time 0).
  std::vector<EditEntry> edits;
  SampleList samples;
  /// The codec configuration of the first sample description ('avcC', 'hvcC'
  /// or 'glbl', or that of 'esds'), which some decoders need; empty for most
  /// codecs.
  Bytes codecConfig;
  /// The objectTypeIndication of its 'esds' (the codec of 'mp4v'), or 0.
  std::uint8_t objectType = 0;
  /// The colours its pixels index where they have 8 bits or fewer
  /// (0xAARRGGBB): its own colour table, or the default for its depth.
  std::vector<std::uint32_t> palette;
};

struct ObjectDescription {
  MovieKind kind = MovieKind::NotQuickTime;
  std::uint64_t fileSize = 0;
  std::uint32_t movieTimeScale = 0;  // of 'mvhd'
  std::uint64_t movieDuration = 0;
  FourCC controllerType{"\0\0\0\0"};  // user data 'ctyp'; zero when there is none
  ObjectInfo object = UnreadObjectInfo();
  /// Where the object fields were read: the 'obji' QT atom or the 'NAVG' atom;
  /// empty unless the movie is an object movie whose fields could be read.
  std::string objectInfoPath;
  std::uint64_t objectInfoOffset = 0;
  bool hasImageTrack = false;
  ImageTrackInfo image;
  std::vector<Finding> problems;
  std::vector<Finding> notes;

  /// When the views begin, in movie time: the start of the object sample
  /// (0 in a QTVR 1.0 movie, and where the object track starts at 0).
  std::uint64_t objectStartTime = 0;
  /// Which sample each view shows; set by the reader once the object fields
  /// and the image track are read.
  ViewMap views;

  /// The frames that all the views take: columns x rows x view states (at
  /// least 1) x frames per view. In floating point, as the product of
  /// hostile fields wraps around 64 bits.
  double ViewFrameCount() const;
};

/// Reads the movie at `path` without loading it whole. False with a message
/// naming the file and the reason when the file cannot be opened or read; any
/// bytes that can be read yield a description, whose kind and problems say
/// what the file is and what is wrong with it.
bool DescribeMovieFile(const std::string& path, ObjectDescription* out, std::string* err);

}  // namespace ovix
