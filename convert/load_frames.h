#pragma once
// The frame matrix: which image file fills each cell of the rows x columns
// matrix, row 0 first, and the decoding of each frame when the frame workers
// ask for it. A decoded frame lives only until it has been encoded.

#include <cstdint>
#include <string>

#include "collect/dir_walk.h"
#include "frames/frame_limits.h"
#include "frames/frame_source.h"

namespace ovix {

class FrameMatrix : public FrameSource {
 public:
  /// `framePaths[i]` is the file of frame i, in row-major order. Frames are
  /// encoded at JPEG `quality`, and scaled to `width` pixels wide unless it is 0.
  explicit FrameMatrix(PathList framePaths, int quality = kFrameJpegQuality, unsigned width = 0)
      : m_framePaths(std::move(framePaths)), m_quality(quality), m_width(width) {}

  std::uint32_t FrameCount() const override {
    return static_cast<std::uint32_t>(m_framePaths.size());
  }
  const std::string& FramePath(std::uint32_t index) const override { return m_framePaths[index]; }
  /// Decodes frame `index`, at the frames' width.
  bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const override;
  /// Decodes frame `index` once `claim` admits the bytes its header says the
  /// decode holds.
  bool DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                          std::string* reason) const override;
  bool EncodeFrame(std::uint32_t index, const RgbImage& image, Bytes* jpeg,
                   std::string* reason) const override;
  /// At a width of its own, the photo's size first: "300 x 400 pixels (200 x
  /// 266 at --width 200)".
  std::string SizeText(std::uint32_t index, std::uint32_t width, std::uint32_t height,
                       const std::string& unit) const override;

 private:
  PathList m_framePaths;
  int m_quality;
  unsigned m_width;
};

/// The frame matrix of `rows` x `columns` frames from `paths` (which holds at
/// least that many), mirrored as the two flips say, its frames made at
/// `quality` and `width` (0: the photos' own).
FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       bool flipPan, bool flipTilt, int quality = kFrameJpegQuality,
                       unsigned width = 0);

}  // namespace ovix
