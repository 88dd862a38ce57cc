#include "convert/load_frames.h"

#include "collect/matrix_order.h"
#include "frames/frame_scale.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "frames/jpeg_encode.h"

namespace ovix {

bool FrameMatrix::DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const {
  if (m_width == 0) return DecodeImageFile(m_framePaths[index], image, reason);
  Bytes bytes;
  return ReadImageFile(m_framePaths[index], &bytes, reason) &&
         DecodeImageToWidth(std::move(bytes), m_width, image, reason);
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
  if (m_width == 0 || !ReadImageFile(m_framePaths[index], &bytes, &reason) ||
      !ReadDeclaredSize(bytes.data(), bytes.size(), &own))
    return scaled + unit;
  return std::to_string(own.width) + " x " + std::to_string(own.height) + unit + " (" + scaled +
         " at --width " + std::to_string(m_width) + ")";
}

bool FrameMatrix::DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                                     std::string* reason) const {
  if (m_width == 0) return DecodeImageFile(m_framePaths[index], image, reason, &claim);
  Bytes bytes;
  return ReadImageFile(m_framePaths[index], &bytes, reason) &&
         DecodeImageToWidth(std::move(bytes), m_width, image, reason, &claim);
}

FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       bool flipPan, bool flipTilt, int quality, unsigned width) {
  PathList framePaths;
  framePaths.reserve(static_cast<std::size_t>(rows) * columns);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < columns; ++c)
      framePaths.push_back(paths[MatrixSourceIndex(r, c, rows, columns, flipPan, flipTilt)]);
  return FrameMatrix(std::move(framePaths), quality, width);
}

}  // namespace ovix
