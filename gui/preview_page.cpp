#include "gui/preview_page.h"

#include "app/conversion.h"
#include "collect/matrix_order.h"

namespace ovix {

const char kInvalidRowCountPage[] =
    "<center><br><br><b>INVALID ROW COUNT<br><br>PLEASE ENTER A VALID DIVIDER</b></center>";

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  // The pane's file system splits locations at ':' and '#' and turns '\' into
  // '/', so those go encoded like every other byte a name may hold.
  std::string url = path.empty() || path[0] != '/' ? "file:" : "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PreviewPage(const PathList& paths, std::uint32_t rows, bool flipPan, bool flipTilt) {
  if (paths.empty() || paths.size() > UINT32_MAX) return {};
  const auto count = static_cast<std::uint32_t>(paths.size());
  if (!IsValidRowCount(rows, count)) return kInvalidRowCountPage;
  const std::uint32_t columns = count / rows;
  std::string page = "<table>";
  for (std::uint32_t r = 0; r < rows; ++r) {
    page += "<tr>";
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::string& path = paths[MatrixSourceIndex(r, c, rows, columns, flipPan, flipTilt)];
      page += "<td><img width=\"100\" height=\"100\" src=\"" + EscapeHtml(FileUrl(path)) +
              "\"></img></td>";
    }
    page += "</tr>";
  }
  page += "</table>";
  return page;
}

}  // namespace ovix
