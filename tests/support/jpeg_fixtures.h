#pragma once
// JPEG files of the kinds that cameras and editors write, made with the
// libjpeg API: the colour spaces and codings the toolkit's decoder reads.

#include <string>

#include "frames/rgb_image.h"

namespace ovix::test {

enum class JpegFlavour {
  kBaseline,     // YCbCr at 4:2:0, sequential, Huffman-coded
  kFullChroma,   // YCbCr at 4:4:4
  kGrey,         // one component
  kProgressive,  // the library's standard progression of scans
  kArithmetic,   // sequential, arithmetic-coded
  kCmyk,         // Adobe's inverted CMYK (APP14 transform 0)
  kYcck,         // Adobe's YCCK (APP14 transform 2)
  kStrayBytes,   // baseline with two stray bytes between APP0 and the next marker
};

const JpegFlavour kJpegFlavours[] = {JpegFlavour::kBaseline,   JpegFlavour::kFullChroma,
                                     JpegFlavour::kGrey,       JpegFlavour::kProgressive,
                                     JpegFlavour::kArithmetic, JpegFlavour::kCmyk,
                                     JpegFlavour::kYcck,       JpegFlavour::kStrayBytes};

/// A short name of `flavour`, for messages and file names.
const char* FlavourName(JpegFlavour flavour);

/// `image` as a JPEG file of `flavour` at `quality`. For CMYK and YCCK the
/// stored (inverted) values are C = red, M = green, Y = blue and K = 255 on
/// the right half, 160 on the left half, so that K matters.
std::string JpegFixture(const RgbImage& image, JpegFlavour flavour, int quality = 90);

/// A blank mid-grey arithmetic-coded JPEG of `width` x `height`: a few
/// hundred bytes whatever the size.
std::string BlankArithmeticJpeg(unsigned width, unsigned height);

}  // namespace ovix::test
