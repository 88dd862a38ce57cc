#pragma once
// The frame matrix: which image file fills each cell of the rows x columns
// matrix, row 0 first, and the decoding of each frame when the frame workers
// ask for it. A decoded frame lives only until it has been encoded.

#include <atomic>
#include <cstdint>
#include <string>

#include "collect/dir_walk.h"
#include "convert/movie_settings.h"
#include "frames/frame_limits.h"
#include "frames/frame_source.h"

namespace ovix {

class FrameMatrix : public FrameSource {
 public:
  /// `framePaths[i]` is the file of frame i, in row-major order. Frames are
  /// made as `settings` says: encoded at its JPEG quality, scaled to its width
  /// unless that is 0, turned as each photo's EXIF orientation says with
  /// auto-orient, and their transparent pixels laid on its background.
  FrameMatrix(PathList framePaths, const MovieSettings& settings);
  /// Frames at JPEG `quality` and `width` (0: the photos' own), as they are.
  explicit FrameMatrix(PathList framePaths, int quality = kFrameJpegQuality, unsigned width = 0);
  FrameMatrix(FrameMatrix&& other) noexcept;

  std::uint32_t FrameCount() const override {
    return static_cast<std::uint32_t>(m_framePaths.size());
  }
  const std::string& FramePath(std::uint32_t index) const override { return m_framePaths[index]; }
  /// Decodes frame `index`, made as the settings say.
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

  /// How many decoded frames had a pixel that was not opaque, and the first
  /// of them in frame order (FrameCount() when none).
  std::uint32_t TransparentFrames() const { return m_transparent; }
  std::uint32_t FirstTransparentFrame() const { return m_firstTransparent; }

 private:
  bool Decode(std::uint32_t index, DecodeClaim* claim, RgbImage* image, std::string* reason) const;

  PathList m_framePaths;
  int m_quality;
  unsigned m_width;
  bool m_autoOrient = false;
  bool m_composite = false;
  std::array<std::uint8_t, 3> m_background{};
  mutable std::atomic<std::uint32_t> m_transparent{0};
  mutable std::atomic<std::uint32_t> m_firstTransparent;
};

/// The frame matrix of `rows` x `columns` frames from `paths` (which holds at
/// least that many), mirrored as the settings' two flips say, its frames made
/// as the settings say.
FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       const MovieSettings& settings);

/// As above, with the flips, the quality and the width given alone.
FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       bool flipPan, bool flipTilt, int quality = kFrameJpegQuality,
                       unsigned width = 0);

}  // namespace ovix
