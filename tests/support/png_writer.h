#pragma once
// PNG files written with libpng, in every colour type and depth, for the
// tests of the PNG decoder and for fixtures.

#include <cstdint>
#include <string>
#include <vector>

#include "frames/rgb_image.h"

namespace ovix::test {

/// What a written PNG holds, in libpng's terms.
struct PngKind {
  const char* name;
  int colorType;  // PNG_COLOR_TYPE_*
  int bitDepth;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk
  double gamma = 0;           // a gAMA chunk, unless 0
};

/// A `width` x `height` PNG of `kind` whose samples vary in every row and
/// column and over the whole range of the depth; a palette picture uses
/// every entry of its palette.
std::string WritePng(const PngKind& kind, unsigned width, unsigned height);

/// `image` as an 8-bit RGB PNG, or RGBA when it has an alpha plane.
std::string EncodePng(const RgbImage& image);

/// The signature and the chunks of a PNG file, each chunk as its whole bytes
/// (length, type, data, CRC), and the file made again from them.
std::vector<std::string> PngChunks(const std::string& png);
std::string JoinPngChunks(const std::vector<std::string>& chunks);
/// The type of `chunk` ("IDAT").
std::string ChunkType(const std::string& chunk);
/// `chunk` with its CRC made right again after its data changed.
std::string WithGoodCrc(std::string chunk);

}  // namespace ovix::test
