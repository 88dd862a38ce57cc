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

}  // namespace ovix::test

#include "frames/rgb_image.h"

namespace ovix::test {

/// `image` as a GIF file: colours reduced to a 6 x 6 x 6 cube, the pixels
/// coded as LZW literals with a clear code often enough that codes stay 9
/// bits wide (valid, if large). The toolkit writes no GIF by itself.
std::string EncodeGif(const RgbImage& image);

}  // namespace ovix::test
