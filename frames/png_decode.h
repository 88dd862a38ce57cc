#pragma once
// PNG through libpng, with the pixels the toolkit's PNG handler gives: every
// colour type expanded to 8-bit RGB (palettes, grey of every depth, 16-bit
// samples cut to their high byte), interlaced pictures whole, and the gamma
// chunk, like the toolkit, left unapplied.

#include <string>

#include "frames/frame_source.h"
#include "frames/rgb_image.h"

namespace ovix {

/// True when `bytes` start with PNG's signature.
bool IsPng(const std::uint8_t* data, std::size_t size);

/// Decodes PNG `bytes` (a whole file that passed the header checks), with an
/// alpha plane when some pixel is not opaque (transparency of an alpha
/// channel or of a tRNS chunk alike). A bad CRC of an ancillary chunk is passed over, as the
/// toolkit does; one of a critical chunk, a bad checksum of the compressed
/// data and data that end before IEND are refused. False with "the PNG data
/// is damaged: " and libpng's words.
bool DecodePng(const Bytes& bytes, RgbImage* image, std::string* reason);

}  // namespace ovix
