/*
 * Builds the preview's HTML table with the picture locations in it, and reads such a location back
 * into its set and index. PreviewPage writes each cell's location with ThumbnailUrl, and
 * ParseThumbnailUrl takes that form apart: image 7 of set 3 is "thumbnail:3/7". No state is kept
 * between calls.
 */
#include "gui/preview_page.h"

#include <charconv>

#include "collect/matrix_order.h"
#include "convert/conversion.h"

namespace ovix {

const char kInvalidRowCountPage[] =
    "<center><br><br><b>INVALID ROW COUNT<br><br>PLEASE ENTER A VALID DIVIDER</b></center>";

namespace {

const char kScheme[] = "thumbnail:";

// Reads the decimal number that fills `text` exactly, no sign, no blanks.
bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t* value) {
  const char* end = text.data() + text.size();
  std::uint64_t n = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, n);
  // Empty text gives an error, and trailing characters leave stop short of the end: "12a" stops at
  // the a.
  if (error != std::errc() || stop != end || n > max) return false;
  *value = n;
  return true;
}

}  // namespace

std::string ThumbnailUrl(std::uint64_t set, std::uint32_t index) {
  return kScheme + std::to_string(set) + "/" + std::to_string(index);
}

bool ParseThumbnailUrl(const std::string& url, std::uint64_t* set, std::uint32_t* index) {
  const std::string scheme = kScheme;
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  const std::size_t slash = url.find('/', scheme.size());
  if (slash == std::string::npos) return false;
  std::uint64_t s = 0, i = 0;
  // Both numbers are checked before either output is written, so a false return leaves *set and
  // *index as they were. A second slash falls into the index text and is refused there.
  if (!ParseNumber(url.substr(scheme.size(), slash - scheme.size()), UINT64_MAX, &s) ||
      !ParseNumber(url.substr(slash + 1), UINT32_MAX, &i))
    return false;
  *set = s;
  *index = static_cast<std::uint32_t>(i);
  return true;
}

std::string PreviewPage(std::uint32_t imageCount, std::uint32_t rows, bool flipPan, bool flipTilt,
                        std::uint64_t set) {
  if (imageCount == 0) return {};
  // Has to precede the division below, which must leave no remainder: 12 images in 3 rows give 4
  // columns.
  if (!IsValidRowCount(rows, imageCount)) return kInvalidRowCountPage;
  const std::uint32_t columns = imageCount / rows;
  std::string page = "<table>";
  for (std::uint32_t r = 0; r < rows; ++r) {
    page += "<tr>";
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::uint32_t index = MatrixSourceIndex(r, c, rows, columns, flipPan, flipTilt);
      page += "<td><img width=\"100\" height=\"100\" src=\"" + ThumbnailUrl(set, index) +
              "\"></img></td>";
    }
    page += "</tr>";
  }
  page += "</table>";
  return page;
}

}  // namespace ovix
