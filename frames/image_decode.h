#pragma once

#include <string>

#include <wx/image.h>

#include "frames/frame_source.h"

namespace ovix {

/// Reads the whole file at `path` without ever waiting on it: a FIFO or a
/// device named like an image is refused ("not a regular file"), as is an
/// empty file. False with the system's reason otherwise.
bool ReadImageFile(const std::string& path, Bytes* bytes, std::string* reason);

/// Decodes `bytes`, a whole image file, after the header checks of
/// image_header.h, choosing the decoder by content as DecodeImageFile does.
bool DecodeImageBytes(Bytes bytes, wxImage* image, std::string* reason);

/// Decodes the image file at `path`, choosing the decoder by the file's
/// content, not its name: JPEG through libjpeg-turbo, every other format
/// through the toolkit's registered image handlers. Returns false with the
/// decoder's reason when the file cannot be read or decoded.
bool DecodeImageFile(const std::string& path, wxImage* image, std::string* reason);

}  // namespace ovix
