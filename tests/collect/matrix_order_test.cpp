#include "collect/matrix_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace ovix::test {
namespace {

struct MatrixCase {
  const char* name;
  std::uint32_t rows, columns;
  bool flipPan, flipTilt;
  std::vector<std::uint32_t> sources;  // row by row
};

// Six paths numbered 0 to 5 as 2 rows x 3 columns, and the degenerate shapes
// in which a flip has nothing to mirror.
const MatrixCase kCases[] = {
    {"no flip", 2, 3, false, false, {0, 1, 2, 3, 4, 5}},
    {"Flip Pan", 2, 3, true, false, {2, 1, 0, 5, 4, 3}},
    {"Flip Tilt", 2, 3, false, true, {3, 4, 5, 0, 1, 2}},
    {"both flips", 2, 3, true, true, {5, 4, 3, 2, 1, 0}},
    {"one row, Flip Tilt", 1, 4, false, true, {0, 1, 2, 3}},
    {"one column, Flip Pan", 4, 1, true, false, {0, 1, 2, 3}},
    {"3 x 2, both flips: the list reversed", 3, 2, true, true, {5, 4, 3, 2, 1, 0}},
    {"3 x 2, Flip Tilt", 3, 2, false, true, {4, 5, 2, 3, 0, 1}},
};

TEST(MatrixSourceIndex, WorkedExamples) {
  for (const MatrixCase& c : kCases) {
    std::vector<std::uint32_t> got;
    for (std::uint32_t r = 0; r < c.rows; ++r)
      for (std::uint32_t col = 0; col < c.columns; ++col)
        got.push_back(MatrixSourceIndex(r, col, c.rows, c.columns, c.flipPan, c.flipTilt));
    EXPECT_EQ(got, c.sources) << c.name;
  }
}

}  // namespace
}  // namespace ovix::test
