#pragma once

#include <string>

#include <wx/image.h>

#include "frames/frame_limits.h"
#include "frames/frame_source.h"

namespace ovix {

/// Encodes the RGB pixels of `image` (any alpha is ignored) as a baseline JPEG
/// with the library's default settings (accurate DCT, 4:2:0, JFIF header) at
/// the quality of the image's "quality" option. False with a reason on error.
bool EncodeJpeg(const wxImage& image, Bytes* out, std::string* err);

}  // namespace ovix
