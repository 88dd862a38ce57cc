// The preview's page as text, and the locations of its pictures.

#include "gui/preview_page.h"

#include <gtest/gtest.h>

namespace ovix::test {
namespace {

// The cell expected for one image; the set number is part of the picture's location.
std::string Cell(std::uint64_t set, int image) {
  return "<td><img width=\"100\" height=\"100\" src=\"thumbnail:" + std::to_string(set) + "/" +
         std::to_string(image) + "\"></img></td>";
}

// Written out in full rather than built with Cell, so the exact markup is pinned independently of
// that helper.
TEST(PreviewPage, TwoImagesInOneRowIsTheBareTable) {
  EXPECT_EQ(PreviewPage(2, 1, false, false, 7),
            "<table><tr><td><img width=\"100\" height=\"100\" src=\"thumbnail:7/0\"></img></td>"
            "<td><img width=\"100\" height=\"100\" src=\"thumbnail:7/1\"></img></td></tr>"
            "</table>");
}

struct MatrixCase {
  const char* name;
  std::uint32_t rows;
  bool flipPan;
  bool flipTilt;
  std::vector<std::vector<int>> cells;  // the image shown in each cell, row by row
};

// The columns are the images divided by the rows: 6 images in 3 rows make 2 columns. Flip Pan
// reverses the images within each row and Flip Tilt reverses the order of the rows, so 2 rows with
// both flips begin with image 5 and end with 0. With one column, as in the last case, Flip Pan
// changes nothing.
TEST(PreviewPage, SixImagesFollowRowsAndFlips) {
  const MatrixCase cases[] = {
      {"rows 1", 1, false, false, {{0, 1, 2, 3, 4, 5}}},
      {"rows 2", 2, false, false, {{0, 1, 2}, {3, 4, 5}}},
      {"rows 2, Flip Pan", 2, true, false, {{2, 1, 0}, {5, 4, 3}}},
      {"rows 2, Flip Tilt", 2, false, true, {{3, 4, 5}, {0, 1, 2}}},
      {"rows 2, both flips", 2, true, true, {{5, 4, 3}, {2, 1, 0}}},
      {"rows 3, Flip Tilt", 3, false, true, {{4, 5}, {2, 3}, {0, 1}}},
      {"rows 6, Flip Pan", 6, true, false, {{0}, {1}, {2}, {3}, {4}, {5}}},
  };
  for (const MatrixCase& c : cases) {
    std::string expected = "<table>";
    for (const auto& row : c.cells) {
      expected += "<tr>";
      for (int image : row) expected += Cell(12, image);
      expected += "</tr>";
    }
    expected += "</table>";
    // The case's name is printed on failure, since all the cases share this one check.
    EXPECT_EQ(PreviewPage(6, c.rows, c.flipPan, c.flipTilt, 12), expected) << c.name;
  }
}

// A row count is valid only if it divides the number of images: 6 by 4 leaves 2 over, and 7 rows
// are more than 6 images can fill. With no images the page is empty rather than invalid.
TEST(PreviewPage, RowsThatDoNotDivideShowTheInvalidPage) {
  const std::string invalid =
      "<center><br><br><b>INVALID ROW COUNT<br><br>PLEASE ENTER A VALID DIVIDER</b></center>";
  EXPECT_EQ(PreviewPage(5, 2, false, false, 1), invalid);
  EXPECT_EQ(PreviewPage(5, 2, true, true, 1), invalid) << "a flip keeps the invalid page";
  EXPECT_EQ(PreviewPage(6, 4, false, false, 1), invalid);
  EXPECT_EQ(PreviewPage(6, 7, false, false, 1), invalid) << "more rows than images";
  // Finding "<table>" at position 0 means the page starts with it; the cells are not compared
  // here.
  EXPECT_EQ(PreviewPage(5, 5, false, false, 1).rfind("<table>", 0), 0u) << "rows 5 divides 5";
  EXPECT_EQ(PreviewPage(0, 1, false, false, 1), "") << "no images, no page";
}

// The set is a 64-bit number and the index a 32-bit one. The largest of each must survive writing
// and parsing unchanged.
TEST(PreviewPage, PictureLocationsNameTheSetAndTheIndexOnly) {
  EXPECT_EQ(ThumbnailUrl(3, 41), "thumbnail:3/41");
  EXPECT_EQ(ThumbnailUrl(UINT64_MAX, UINT32_MAX), "thumbnail:18446744073709551615/4294967295");
  std::uint64_t set = 0;
  std::uint32_t index = 0;
  ASSERT_TRUE(ParseThumbnailUrl("thumbnail:18446744073709551615/4294967295", &set, &index));
  EXPECT_EQ(set, UINT64_MAX);
  EXPECT_EQ(index, UINT32_MAX);
  // None of these may parse: the first two are one past the largest index and set, and the others
  // have a part missing or added, a sign, a space, or another scheme or letter case.
  for (const char* other :
       {"thumbnail:3/4294967296", "thumbnail:18446744073709551616/0", "thumbnail:3/",
        "thumbnail:/3", "thumbnail:3", "thumbnail:3/4/5", "thumbnail:3/-4", "thumbnail:3/4#x",
        "thumbnail: 3/4", "file:///3/4", "Thumbnail:3/4"})
    EXPECT_FALSE(ParseThumbnailUrl(other, &set, &index)) << other;
}

}  // namespace
}  // namespace ovix::test
