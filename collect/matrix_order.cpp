/*
 * Mirrors row and column, then flattens them: with both flips, cell (0, 1) of 2 x 3 gives 4.
 */
#include "collect/matrix_order.h"

namespace ovix {

std::uint32_t MatrixSourceIndex(std::uint32_t r, std::uint32_t c, std::uint32_t rows,
                                std::uint32_t columns, bool flipPan, bool flipTilt) {
  const std::uint32_t sourceRow = flipTilt ? rows - 1 - r : r;
  const std::uint32_t sourceColumn = flipPan ? columns - 1 - c : c;
  return sourceRow * columns + sourceColumn;
}

}  // namespace ovix
