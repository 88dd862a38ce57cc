#pragma once
// qtvrObjectMovie: a complete QuickTime VR object movie, written straight into
// its file:
//
//   moov  mvhd, trak (QTVR), trak (object), trak (image), udta
//   mdat  scene sample, object sample, JPEG of frame 0, 1, ...
//
// The size of 'moov' depends only on the frame count and the matrix, so every
// offset in the media data follows from the sizes of the frames before it:
// each frame goes to its final offset as it comes, and 'moov' and the head of
// 'mdat' are written last, at the start of the file. The bytes are those of
// one forward pass over the finished movie.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movie/atom.h"
#include "movie/atom_records.h"
#include "movie/output_file.h"
#include "movie/track_skeleton.h"

namespace ovix {

/// The local wall-clock time as QuickTime counts it: seconds since 1 January
/// 1904 00:00 local time, modulo 2^32.
std::uint32_t QuickTimeNow();

/// The largest movie 32-bit chunk offsets can address.
constexpr std::uint64_t kMaxMovieFileSize = UINT32_MAX;

struct MovieOptions {
  /// Read once, when the movie is created; its value stands in all seven time fields.
  std::function<std::uint32_t()> clock = QuickTimeNow;
  std::uint64_t maxFileSize = kMaxMovieFileSize;
  /// Whether the file may be made without a name (O_TMPFILE) where the file
  /// system allows it; false gives it a hidden name from the start.
  bool unnamedTemporary = true;
};

class qtvrObjectMovie {
 public:
  /// Starts the movie of the object node `object` (its columns x rows
  /// frames, row 0 first), that will replace the file at `path` once it is
  /// written. Fails with a message naming the file when it cannot be created.
  static std::unique_ptr<qtvrObjectMovie> Create(const std::string& path, const ObjiFields& object,
                                                 const MovieOptions& options, std::string* err);

  /// Puts the next frame, in frame order, at its place in the file. Every
  /// frame has frame 0's size. Fails when it cannot be written, or when the
  /// movie would outgrow `options.maxFileSize`.
  bool AddFrame(const std::vector<std::uint8_t>& jpeg, std::uint32_t width, std::uint32_t height,
                std::string* err);

  /// Once every frame is in: writes 'moov' and the head of 'mdat', flushes the
  /// file and puts it in place of `path`. Until then the old file stays as it
  /// was; a movie destroyed unwritten leaves nothing behind. When `stop` is
  /// set before the rename, the movie is not put in place ("interrupted").
  bool Write(std::string* err, const std::atomic<bool>* stop = nullptr);

  /// The size of the 'moov' atom, M.
  std::uint32_t MovieAtomSize() const { return m_moovSize; }
  /// Where frame data starts: M + the 'mdat' header + the two samples.
  std::uint64_t FirstFrameOffset() const;
  /// The size of the file with the frames added so far.
  std::uint64_t FileSize() const { return m_end; }

 private:
  qtvrObjectMovie() = default;
  Atom BuildMoov() const;

  MovieCommon m_common;
  ObjiFields m_object;
  std::uint64_t m_maxFileSize = kMaxMovieFileSize;
  std::unique_ptr<OutputFile> m_file;
  std::vector<std::uint32_t> m_frameSizes;
  std::uint32_t m_moovSize = 0;
  std::uint64_t m_end = 0;
};

}  // namespace ovix
