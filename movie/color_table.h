#pragma once
// The colour table of a video sample description, for codecs whose pixels
// are indices of 1, 2, 4 or 8 bits: the table the description holds (its
// color table ID 0), Apple's default table for the depth (ID -1), or for the
// grey depths 33 to 40 (32 + 1, 2, 4 or 8 bits) a ramp from white to black.

#include <cstdint>
#include <vector>

#include "movie/byte_reader.h"

namespace ovix {

/// A colour as 0xAARRGGBB, the alpha fully opaque.
using Color = std::uint32_t;

/// The palette of a description of `depth` bits per pixel whose color table
/// ID is `colorTableId`, with `table` the bytes that follow the ID (the
/// colour table when the ID is 0): up to 256 colours, index 0 first. Empty
/// for depths without one, and for a table cut short.
std::vector<Color> ColorTable(std::uint16_t depth, std::int16_t colorTableId, ByteReader table);

/// The bytes that the colour table after a color table ID of 0 takes in
/// `table`, its entries included; 0 when there is none or it is cut short.
std::size_t ColorTableSize(std::int16_t colorTableId, ByteReader table);

}  // namespace ovix
