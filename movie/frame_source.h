#pragma once
// What the movie writer needs from its frames: for each frame index, the
// frame encoded as JPEG and the size of its picture. Frames are asked for by
// several worker threads at once, each index exactly once.

#include <cstdint>
#include <string>

#include "movie/byte_writer.h"

namespace ovix {

/// The width and height fields of a movie are 16 bits wide.
constexpr std::uint32_t kMaxFrameSide = 65535;

struct EncodedFrame {
  Bytes jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::uint32_t FrameCount() const = 0;
  /// The file frame `index` comes from, for messages.
  virtual const std::string& FramePath(std::uint32_t index) const = 0;
  /// Encodes frame `index`. Safe to call from several threads for different
  /// indices. Returns false with the reason in `err` (the path is not in it).
  /// A frame wider or taller than kMaxFrameSide may be left unencoded: the
  /// store refuses it by its size.
  virtual bool EncodeFrame(std::uint32_t index, EncodedFrame* out, std::string* err) const = 0;
};

/// Hears about the work on the frames.
class FrameProgress {
 public:
  virtual ~FrameProgress() = default;
  /// Frame `index` is about to be decoded. Called from worker threads, one call
  /// at a time and in frame order.
  virtual void OnFrameStarted(std::uint32_t index, std::uint32_t count, const std::string& path) = 0;
  /// Called every few milliseconds on the thread that waits for the workers,
  /// with the number of frames finished so far.
  virtual void OnWaiting(std::uint32_t done, std::uint32_t count) {
    (void)done;
    (void)count;
  }
};

}  // namespace ovix
