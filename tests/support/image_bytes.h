#pragma once
// Image files built byte by byte, so that a test can declare any size in a
// header whatever the data behind it: the smallest valid-looking header of
// each format, followed by `data` bytes of picture data.

#include <cstdint>
#include <string>

namespace ovix::test {

enum class Format { kPng, kGif, kBmp, kTga, kTiff, kXpm, kJpeg };

/// The header of `format` declaring `width` x `height`, then `dataBytes`
/// bytes of (not meaningful) picture data, well formed enough that the
/// format is recognised.
std::string DeclaringFile(Format format, std::uint32_t width, std::uint32_t height,
                          std::size_t dataBytes);

/// The file suffix of `format`, with its dot.
const char* Suffix(Format format);

/// A TIFF structure as an EXIF block holds it, whose first directory holds
/// the orientation tag alone: the header (byte order, 42, the directory at
/// offset 8), one entry of `type` (3, SHORT) and count 1 with `value`, and
/// no next directory.
std::string ExifOrientationBlock(unsigned value, bool bigEndian = false, unsigned type = 3);

/// `jpeg` with an APP1 "Exif" segment holding `tiff` right after its SOI, as
/// cameras write it.
std::string WithExif(const std::string& jpeg, const std::string& tiff);

/// `value` as 2 or 4 bytes in the byte order of a TIFF structure.
std::string TiffU16(unsigned value, bool bigEndian);
std::string TiffU32(unsigned value, bool bigEndian);

}  // namespace ovix::test

#include "frames/rgb_image.h"

namespace ovix::test {

/// `image` as a GIF file: colours reduced to a 6 x 6 x 6 cube, the pixels
/// coded as LZW literals with a clear code often enough that codes stay 9
/// bits wide (valid, if large). The toolkit writes no GIF by itself.
std::string EncodeGif(const RgbImage& image);

}  // namespace ovix::test
