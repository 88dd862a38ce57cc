#pragma once

#include <string>

#include <wx/image.h>

namespace ovix {

/// Decodes the image file at `path`, choosing the decoder by the file's
/// content, not its name: JPEG through libjpeg-turbo, every other format
/// through the toolkit's registered image handlers. Returns false with the
/// decoder's reason when the file cannot be read or decoded.
bool DecodeImageFile(const std::string& path, wxImage* image, std::string* reason);

}  // namespace ovix
