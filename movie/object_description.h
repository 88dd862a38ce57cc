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

/// One sample of the image track: where its bytes lie and when it plays.
struct FrameSample {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint32_t size = 0;
  std::uint64_t time = 0;  // start, in the track's time scale
  std::uint32_t duration = 0;
  bool sync = true;  // a key frame: it decodes without the frames before it
  // Its presentation time less its decode time ('ctts'): codecs with
  // B-frames store samples in decode order and show them in another.
  std::int32_t compositionOffset = 0;
};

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
  std::vector<FrameSample> samples;
  /// The codec configuration of the first sample description ('avcC', 'hvcC'
  /// or 'glbl'), which some decoders need; empty for most codecs.
  Bytes codecConfig;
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

  /// Frames per view: the samples that begin within the first view's
  /// viewDuration, at least 1; more than 1 when the views are animated.
  std::uint32_t FramesPerView() const;
  /// The index into image.samples of frame `frame` of the view at `row`,
  /// `column` in view state `viewState` (0-based), or -1 when there is none
  /// (also when the view's time falls in a gap, after the end of every sample
  /// that begins before it).
  /// View (r, c) of state s starts at time ((s * rows + r) * columns + c) * viewDuration.
  long long SampleIndex(std::uint32_t viewState, std::uint32_t row, std::uint32_t column,
                        std::uint32_t frame = 0) const;
};

/// Reads the movie at `path` without loading it whole. False with a message
/// naming the file and the reason when the file cannot be opened or read; any
/// bytes that can be read yield a description, whose kind and problems say
/// what the file is and what is wrong with it.
bool DescribeMovieFile(const std::string& path, ObjectDescription* out, std::string* err);

}  // namespace ovix
