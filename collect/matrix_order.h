#pragma once

#include <cstdint>

namespace ovix {

/// The index in the path list of the image that fills cell (r, c) of a
/// rows x columns matrix. Flip Pan mirrors the columns of every row; Flip Tilt
/// reverses the order of the rows.
std::uint32_t MatrixSourceIndex(std::uint32_t r, std::uint32_t c, std::uint32_t rows,
                                std::uint32_t columns, bool flipPan, bool flipTilt);

}  // namespace ovix
