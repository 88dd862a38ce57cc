#pragma once
// Pictures read back by decoders that are not ovix's: TurboJPEG for JPEG,
// libpng's simplified reader for PNG, and a plain reader of binary PNM, for
// checking what ovix and FFmpeg wrote.

#include <string>

#include "frames/rgb_image.h"

namespace ovix::test {

/// The picture in `bytes` (JPEG, PNG or binary PNM, told by content) as RGB;
/// a test failure and an empty picture when it cannot be read.
RgbImage LoadPicture(const std::string& bytes);
/// LoadPicture of the file at `path`.
RgbImage LoadPictureFile(const std::string& path);

}  // namespace ovix::test
