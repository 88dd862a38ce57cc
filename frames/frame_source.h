#pragma once
// What the frame workers take their frames from, and whom they tell.

#include <cstdint>
#include <string>
#include <vector>

#include "frames/rgb_image.h"

namespace ovix {

using Bytes = std::vector<std::uint8_t>;

class DecodeClaim;

/// The pictures of a movie, frame by frame. Frames are asked for by several
/// worker threads at once, each index exactly once.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::uint32_t FrameCount() const = 0;
  /// The file frame `index` comes from, for messages.
  virtual const std::string& FramePath(std::uint32_t index) const = 0;
  /// Decodes frame `index`. Safe to call from several threads for different
  /// indices. False with the reason (the path is not in it).
  virtual bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const = 0;
  /// As DecodeFrame, but the decode first waits until `claim` admits the
  /// bytes it will hold (see frames/decode_budget.h), which the claim holds
  /// until the frame is encoded. By default DecodeFrame, without a claim:
  /// for frames that are not decoded from files.
  virtual bool DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                                  std::string* reason) const;
  /// How messages give the size of frame `index`, decoded at `width` x
  /// `height`, with `unit` after the numbers: by default "W x H" and the
  /// unit. A source that scales its pictures adds the picture's own size.
  virtual std::string SizeText(std::uint32_t index, std::uint32_t width, std::uint32_t height,
                               const std::string& unit) const;
  /// Encodes decoded frame `index` as it goes into the movie: by default a
  /// JPEG at kFrameJpegQuality.
  virtual bool EncodeFrame(std::uint32_t index, const RgbImage& image, Bytes* jpeg,
                           std::string* reason) const;
};

/// One frame as it goes into the movie.
struct EncodedFrame {
  Bytes jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// Hears about the work on the frames.
class FrameProgress {
 public:
  virtual ~FrameProgress() = default;
  /// Frame `index` is being loaded: every frame before it has loaded. Called
  /// from worker threads, one call at a time and in frame order, so the
  /// calls are those of a one-by-one load, and after a failure the last call
  /// names the frame at fault.
  virtual void OnFrameLoading(std::uint32_t index, std::uint32_t count,
                              const std::string& path) = 0;
  /// Called every few milliseconds on the thread that waits for the workers,
  /// with the number of frames in the movie so far.
  virtual void OnWaiting(std::uint32_t done, std::uint32_t count) {
    (void)done;
    (void)count;
  }
  /// One line about the photos that changes nothing in the run (files the
  /// scan passed over, say), on the thread that runs the conversion, once,
  /// as soon as it is known.
  virtual void OnNote(const std::string& note) { (void)note; }
};

}  // namespace ovix
