#pragma once
// Photos written without the toolkit: PNG with libpng, JPEG with libjpeg,
// and BMP, TGA and PNM by writers of a few lines each.

#include <string>

#include "frames/rgb_image.h"

namespace ovix::test {

enum class PhotoFormat { kPng, kJpeg, kBmp, kTga, kPnm };

/// `image` as a file of `format`: 8-bit RGB PNG (RGBA with the picture's
/// alpha plane; the other formats leave it out); baseline JPEG at quality
/// 95; 24-bit BMP (rows bottom up, each padded to four bytes); uncompressed
/// 24-bit TGA (rows top down); binary PNM (P6).
std::string EncodePhoto(const RgbImage& image, PhotoFormat format);

/// The suffix of `format`, without its dot ("png").
const char* PhotoSuffix(PhotoFormat format);

}  // namespace ovix::test
