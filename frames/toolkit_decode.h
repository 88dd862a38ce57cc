#pragma once
// The toolkit's image handlers as the decoder of every format but JPEG and
// PNG (GIF, TIFF, BMP, TGA, XPM, ...), which frames/ has no decoder of its own
// for: the code of the toolkit's image module (frames/toolkit_module.h), and
// with the dialog the one place where the toolkit's image type appears.

#include <string>

#include "frames/frame_source.h"
#include "frames/rgb_image.h"

namespace ovix {

/// Makes the checks the toolkit makes of itself (its assertions), which
/// damaged files set off, part of the reason a decode gives instead of text
/// on standard error; outside a decode they go where they went before.
/// Called once the toolkit is initialised; calling it again does nothing.
void CatchToolkitAssertions();

/// Registers the toolkit's image handlers and makes DecodeWithToolkit the
/// decoder that DecodeImageBytes hands the other formats to, in a program
/// that links this code rather than loading the module (the tests). Called
/// once, after the toolkit is initialised and before any image is decoded.
void InstallToolkitDecoders();

/// Decodes `bytes` (a whole file that passed the header checks) with the
/// first of the toolkit's handlers that reads it, with its alpha (or its mask,
/// as alpha 0 where the mask is and 255 elsewhere). False
/// with the handlers' own messages as the reason, or with "not an image in a
/// format this program can read" when no handler knows the format.
bool DecodeWithToolkit(Bytes bytes, RgbImage* image, std::string* reason);

}  // namespace ovix
