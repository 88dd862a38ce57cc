/*
 * Arranges image paths into row-major matrix order in LoadFrames, so that a frame index alone is
 * enough for EncodeFrame to decode the image through DecodeFrame and compress it.
 */
#include "collect/load_frames.h"

#include "collect/image_decode.h"
#include "collect/matrix_order.h"
#include "movie/jpeg_encode.h"

namespace ovix {

bool FrameMatrix::DecodeFrame(std::uint32_t index, wxImage* image, std::string* reason) const {
  if (!DecodeImageFile(m_framePaths[index], image, reason)) return false;
  image->SetOption(wxIMAGE_OPTION_QUALITY, kFrameJpegQuality);
  return true;
}

bool FrameMatrix::EncodeFrame(std::uint32_t index, EncodedFrame* out, std::string* err) const {
  wxImage image;
  if (!DecodeFrame(index, &image, err)) return false;
  out->width = static_cast<std::uint32_t>(image.GetWidth());
  out->height = static_cast<std::uint32_t>(image.GetHeight());
  // Returns true with the sizes set but no JPEG written, so callers must check the sizes before
  // using out->jpeg.
  if (out->width > kMaxFrameSide || out->height > kMaxFrameSide) return true;  // refused by size
  return EncodeJpeg(image, &out->jpeg, err);
}

// paths must hold at least rows * columns entries, as the index is not checked.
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
