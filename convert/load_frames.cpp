#include "convert/load_frames.h"

#include "collect/matrix_order.h"
#include "frames/image_decode.h"

namespace ovix {

bool FrameMatrix::DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const {
  return DecodeImageFile(m_framePaths[index], image, reason);
}

bool FrameMatrix::DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                                     std::string* reason) const {
  return DecodeImageFile(m_framePaths[index], image, reason, &claim);
}

FrameMatrix LoadFrames(const PathList& paths, std::uint32_t rows, std::uint32_t columns,
                       bool flipPan, bool flipTilt) {
  PathList framePaths;
  framePaths.reserve(static_cast<std::size_t>(rows) * columns);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < columns; ++c)
      framePaths.push_back(paths[MatrixSourceIndex(r, c, rows, columns, flipPan, flipTilt)]);
  return FrameMatrix(std::move(framePaths));
}

}  // namespace ovix
