#include "gui/preview_page.h"

#include <wx/filesys.h>
#include <wx/mstream.h>

#include <fstream>
#include <iterator>

#include "convert/conversion.h"
#include "collect/matrix_order.h"

namespace ovix {

const char kInvalidRowCountPage[] =
    "<center><br><br><b>INVALID ROW COUNT<br><br>PLEASE ENTER A VALID DIVIDER</b></center>";

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of a URL that FileUrl made, or false for any other location.
bool FileUrlPath(const std::string& url, std::string* path) {
  const std::string scheme = "file:";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::size_t i = scheme.size();
  if (url.compare(i, 3, "///") == 0) i += 2;
  path->clear();
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '%') {
      const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1;
      const int low = high >= 0 ? HexValue(url[i + 2]) : -1;
      if (low < 0) return false;
      *path += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (IsUnreserved(static_cast<unsigned char>(c))) {
      *path += c;
    } else {
      return false;  // an anchor or a nested location: the toolkit's business
    }
  }
  return !path->empty();
}

class FileUrlHandler : public wxFileSystemHandler {
 public:
  bool CanOpen(const wxString& location) override {
    std::string path;
    return FileUrlPath(location.ToStdString(), &path);
  }

  wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
    std::string path;
    if (!FileUrlPath(location.ToStdString(), &path)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wxMemoryOutputStream copy;
    copy.Write(bytes.data(), bytes.size());
    return new wxFSFile(new wxMemoryInputStream(copy), location, GetMimeTypeFromExt(location),
                        wxEmptyString, wxDateTime());
  }
};

}  // namespace

void RegisterFileUrlHandler() {
  static FileUrlHandler* handler = nullptr;
  if (handler != nullptr) return;
  handler = new FileUrlHandler;
  // The file system asks its handlers in order; this one must come before
  // the toolkit's own handler of "file:".
  struct HandlerList : wxFileSystem {
    static void PutFirst(wxFileSystemHandler* h) { m_Handlers.Insert(h); }
  };
  HandlerList::PutFirst(handler);
}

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
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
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
