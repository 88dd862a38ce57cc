#pragma once
// qtvrObjectMovie: a complete QuickTime VR object movie. Building it encodes
// every frame into the frame store and lays out every atom with its final size
// and offset; Write then emits the file in one forward pass:
//
//   moov  mvhd, trak (QTVR), trak (object), trak (image), udta
//   mdat  scene sample, object sample, JPEG of frame 0, 1, ...

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/atom.h"
#include "movie/frame_source.h"
#include "movie/frame_store.h"
#include "movie/track_skeleton.h"

namespace ovix {

/// The local wall-clock time as QuickTime counts it: seconds since 1 January
/// 1904 00:00 local time, modulo 2^32.
std::uint32_t QuickTimeNow();

/// The largest movie 32-bit chunk offsets can address.
constexpr std::uint64_t kMaxMovieFileSize = UINT32_MAX;

struct MovieOptions {
  /// Read once, at the start of the build; its value stands in all seven time fields.
  std::function<std::uint32_t()> clock = QuickTimeNow;
  /// Threads that decode and encode frames; 0 means one per usable core.
  unsigned workers = 0;
  FrameProgress* progress = nullptr;
  std::uint64_t maxFileSize = kMaxMovieFileSize;
};

class qtvrObjectMovie {
 public:
  /// Builds the movie of `frameCount` = `columns` x `rows` frames, row 0
  /// first. Fails with a message naming the file and the reason when a frame
  /// cannot be used, the scratch frames cannot be stored, or the file would be
  /// larger than `options.maxFileSize`.
  static std::unique_ptr<qtvrObjectMovie> Build(const FrameSource& frames, std::uint32_t frameCount,
                                                std::uint32_t columns, std::uint32_t rows,
                                                const MovieOptions& options, std::string* err);

  /// Writes the movie to `path`, replacing any file there only once the new
  /// one is complete. False with a message naming the file and the reason.
  bool Write(const std::string& path, std::string* err) const;

  /// The size of the 'moov' atom, M.
  std::uint32_t MovieAtomSize() const;
  std::uint64_t FileSize() const;

 private:
  qtvrObjectMovie() = default;

  MovieCommon m_common;
  std::uint32_t m_columns = 0;
  std::uint32_t m_rows = 0;
  std::unique_ptr<FrameStore> m_frames;
  Atom m_moov = Atom::Leaf("moov", {});
};

}  // namespace ovix
