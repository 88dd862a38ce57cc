#pragma once
// The limits every frame of a movie lives within.

#include <cstdint>

namespace ovix {

/// The width and height fields of a movie are 16 bits wide.
constexpr std::uint32_t kMaxFrameSide = 65535;

/// The JPEG quality every frame of the movie is encoded with.
constexpr int kFrameJpegQuality = 85;

}  // namespace ovix
