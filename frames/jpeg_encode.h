#pragma once

#include <string>

#include "frames/frame_limits.h"
#include "frames/frame_source.h"
#include "frames/rgb_image.h"

namespace ovix {

/// Encodes `image` at `quality` (1 to 100; the movie's frames take
/// kFrameJpegQuality) as the toolkit's JPEG handler does: baseline, 4:2:0,
/// accurate integer DCT, the standard Huffman tables, a JFIF header. Every
/// setting is made here, so the bytes depend on the pixels and the quality
/// alone, never on the environment. False with the library's reason on error.
bool EncodeJpeg(const RgbImage& image, int quality, Bytes* out, std::string* err);

}  // namespace ovix
