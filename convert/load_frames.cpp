/*
 * Serves a grid of image files as frames, decoding each one only when asked. LoadFrames fixes the
 * order of the cells once, so from then on a frame index is just a position in the path list. Both
 * decode calls go through Decode, which reads the file, applies the orientation and background
 * choices and picks full-size or scaled decoding. Decoding is const, yet it updates two atomic
 * tallies of transparent frames, which therefore cover only the decodes made so far.
 */
#include "convert/load_frames.h"

#include "collect/matrix_order.h"
#include "frames/frame_scale.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "frames/jpeg_encode.h"
#include "frames/picture_finish.h"

namespace ovix {

// The first transparent frame starts at FrameCount(), one past the last index, to mean none. That
// call reads m_framePaths, so the path list must stay declared before m_firstTransparent.
FrameMatrix::FrameMatrix(PathList framePaths, const MovieSettings& settings)
    : m_framePaths(std::move(framePaths)),
      m_quality(settings.quality),
      m_width(settings.width),
      m_autoOrient(settings.autoOrient),
      m_composite(settings.backgroundGiven),
      m_background(settings.background),
      m_firstTransparent(FrameCount()) {}

FrameMatrix::FrameMatrix(PathList framePaths, int quality, unsigned width)
    : m_framePaths(std::move(framePaths)),
      m_quality(quality),
      m_width(width),
      m_firstTransparent(FrameCount()) {}

// Atomics cannot be copied or moved, so their values are loaded by hand. The two loads are
// separate steps: no thread may still be decoding through `other`.
FrameMatrix::FrameMatrix(FrameMatrix&& other) noexcept
    : m_framePaths(std::move(other.m_framePaths)),
      m_quality(other.m_quality),
      m_width(other.m_width),
      m_autoOrient(other.m_autoOrient),
      m_composite(other.m_composite),
      m_background(other.m_background),
      m_transparent(other.m_transparent.load()),
      m_firstTransparent(other.m_firstTransparent.load()) {}

bool FrameMatrix::Decode(std::uint32_t index, DecodeClaim* claim, RgbImage* image,
                         std::string* reason) const {
  Bytes bytes;
  // The index is not checked here; it must be below FrameCount().
  if (!ReadImageFile(m_framePaths[index], &bytes, reason)) return false;
  PictureFinish finish;
  finish.composite = m_composite;
  finish.background = m_background;
  // This has to come before the decode, which takes `bytes` by move.
  if (m_autoOrient) {
    const ExifOrientation orientation = ReadExifOrientation(bytes.data(), bytes.size());
    finish.orientation = orientation.value;
    // A TIFF decoder that applies the tag itself starts from the stored rows.
    if (orientation.value != 1) ClearTiffOrientation(&bytes, orientation);
  }
  const bool decoded =
      m_width == 0
          // No picture is larger than the largest frame, so n = 8 is chosen.
          ? DecodeImageBytesAtLeast(std::move(bytes), kMaxFrameSide, kMaxFrameSide, image, reason,
                                    claim, &finish)
          : DecodeImageToWidth(std::move(bytes), m_width, image, reason, claim, &finish);
  // `finish` also brings back whether a transparent pixel was met. A frame decoded twice counts
  // twice.
  if (decoded && finish.transparent) {
    ++m_transparent;
    std::uint32_t first = m_firstTransparent.load();
    // Keeps the lowest index without a lock. A failed exchange reloads `first`, so the loop ends
    // once the stored index is no higher: with 7 stored, frame 3 replaces it and frame 9 does not.
    while (index < first && !m_firstTransparent.compare_exchange_weak(first, index)) {
    }
  }
  return decoded;
}

bool FrameMatrix::DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const {
  return Decode(index, nullptr, image, reason);
}

bool FrameMatrix::DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                                     std::string* reason) const {
  return Decode(index, &claim, image, reason);
}

bool FrameMatrix::EncodeFrame(std::uint32_t, const RgbImage& image, Bytes* jpeg,
                              std::string* reason) const {
  return EncodeJpeg(image, m_quality, jpeg, reason);
}

std::string FrameMatrix::SizeText(std::uint32_t index, std::uint32_t width, std::uint32_t height,
                                  const std::string& unit) const {
  const std::string scaled = std::to_string(width) + " x " + std::to_string(height);
  Bytes bytes;
  std::string reason;
  DeclaredSize own;
  // The file is read again only when frames are scaled; if that fails, the scaled size alone is
  // still a usable text.
  if (m_width == 0 || !ReadImageFile(m_framePaths[index], &bytes, &reason) ||
      !ReadDeclaredSize(bytes.data(), bytes.size(), &own))
    return scaled + unit;
  // A quarter turn swaps the stored sides, so both sizes in the text describe the picture the same
  // way up.
  if (m_autoOrient && SwapsSides(ReadExifOrientation(bytes.data(), bytes.size()).value))
    std::swap(own.width, own.height);
  return std::to_string(own.width) + " x " + std::to_string(own.height) + unit + " (" + scaled +
         " at --width " + std::to_string(m_width) + ")";
}

FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       const MovieSettings& settings) {
  PathList framePaths;
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  framePaths.reserve(static_cast<std::size_t>(rows) * columns);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < columns; ++c)
      framePaths.push_back(
          paths[MatrixSourceIndex(r, c, rows, columns, settings.flipPan, settings.flipTilt)]);
  return FrameMatrix(std::move(framePaths), settings);
}

FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       bool flipPan, bool flipTilt, int quality, unsigned width) {
  // Whatever is not passed in keeps its default, so these frames are neither turned nor laid on a
  // background.
  MovieSettings settings;
  settings.flipPan = flipPan;
  settings.flipTilt = flipTilt;
  settings.quality = quality;
  settings.width = width;
  return LoadFrames(paths, rows, columns, settings);
}

}  // namespace ovix
