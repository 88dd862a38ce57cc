#pragma once
// What only the tests that use the toolkit need: the toolkit's non-GUI part
// with its image handlers as the decoder of the other formats, its image
// type, and files only the toolkit writes.

#include <wx/image.h>

#include <string>

#include "frames/rgb_image.h"
#include "support/jpeg_fixtures.h"

namespace ovix::test {

/// Initialises the toolkit's non-GUI part once, and makes its image handlers
/// the decoder of the formats other than JPEG and PNG, as the program's
/// module does.
void InitToolkitOnce();

/// The pixels of `image` in the toolkit's image, and back.
wxImage ToWxImage(const RgbImage& image);
RgbImage ToRgbImage(const wxImage& image);

/// The file the toolkit writes for `image` in the format `type`, as bytes; a
/// test failure, and what was written, when the toolkit cannot write it.
std::string SavedBytes(const wxImage& image, wxBitmapType type);
std::string SavedBytes(const RgbImage& image, wxBitmapType type);

/// Mean absolute difference per channel of two same-sized images.
double MeanDifference(const wxImage& a, const wxImage& b);
double MeanDifference(const RgbImage& a, const wxImage& b);

/// DrawFrame(width, height, seed) as the toolkit's image.
wxImage DrawnImage(int width, int height, int seed);
/// Writes DrawFrame(width, height, seed) to `path` as the toolkit writes
/// `type`.
void WriteFrame(const std::string& path, int width, int height, int seed, wxBitmapType type);
/// EncodeGif and JpegFixture of the toolkit's image.
std::string EncodeGif(const wxImage& image);
std::string JpegFixture(const wxImage& image, JpegFlavour flavour, int quality = 90);

}  // namespace ovix::test
