#pragma once

#include <wx/image.h>

#include <string>

#include "frames/frame_limits.h"
#include "frames/frame_source.h"
#include "frames/rgb_image.h"

namespace ovix {

/// Encodes the RGB pixels of `image` (any alpha is ignored) as the toolkit's
/// JPEG handler does: baseline, 4:2:0, accurate integer DCT, the standard
/// Huffman tables, a JFIF header, at the quality of the image's "quality"
/// option (kFrameJpegQuality without one). Every setting is made here, so
/// the bytes depend on the pixels and the quality alone, never on the
/// environment. False with the library's reason on error.
bool EncodeJpeg(const wxImage& image, Bytes* out, std::string* err);

/// Encodes `image` exactly as EncodeJpeg above encodes the same pixels, at
/// `quality` (1 to 100).
bool EncodeJpeg(const RgbImage& image, int quality, Bytes* out, std::string* err);

}  // namespace ovix
