// The preview's page as text, and the pane opening the URLs it holds.

#include "gui/preview_page.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include <cstdio>

#include "gui_support.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

const PathList kSix = {"/img/v0.png", "/img/v1.png", "/img/v2.png",
                       "/img/v3.png", "/img/v4.png", "/img/v5.png"};

std::string Cell(const char* url) {
  return std::string("<td><img width=\"100\" height=\"100\" src=\"") + url + "\"></img></td>";
}

TEST(PreviewPage, TwoImagesInOneRowIsTheBareTable) {
  EXPECT_EQ(PreviewPage({"/a/x.png", "/a/y.png"}, 1, false, false),
            "<table><tr><td><img width=\"100\" height=\"100\" src=\"file:///a/x.png\"></img></td>"
            "<td><img width=\"100\" height=\"100\" src=\"file:///a/y.png\"></img></td></tr>"
            "</table>");
}

struct MatrixCase {
  const char* name;
  std::uint32_t rows;
  bool flipPan;
  bool flipTilt;
  std::vector<std::vector<int>> cells;  // the image shown in each cell, row by row
};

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
      for (int image : row)
        expected += Cell(("file:///img/v" + std::to_string(image) + ".png").c_str());
      expected += "</tr>";
    }
    expected += "</table>";
    EXPECT_EQ(PreviewPage(kSix, c.rows, c.flipPan, c.flipTilt), expected) << c.name;
  }
}

TEST(PreviewPage, RowsThatDoNotDivideShowTheInvalidPage) {
  const std::string invalid =
      "<center><br><br><b>INVALID ROW COUNT<br><br>PLEASE ENTER A VALID DIVIDER</b></center>";
  const PathList five(kSix.begin(), kSix.end() - 1);
  EXPECT_EQ(PreviewPage(five, 2, false, false), invalid);
  EXPECT_EQ(PreviewPage(five, 2, true, true), invalid) << "a flip keeps the invalid page";
  EXPECT_EQ(PreviewPage(kSix, 4, false, false), invalid);
  EXPECT_EQ(PreviewPage(kSix, 7, false, false), invalid) << "more rows than images";
  EXPECT_EQ(PreviewPage(five, 5, false, false).rfind("<table>", 0), 0u) << "rows 5 divides 5";
  EXPECT_EQ(PreviewPage({}, 1, false, false), "") << "no images, no page";
}

TEST(PreviewPage, UrlsEncodeEveryByteTheFileSystemOrHtmlWouldRead) {
  const struct {
    std::string path;
    std::string url;
  } cases[] = {
      {"/a b/c.png", "file:///a%20b/c.png"},
      {"/x/#1 100%.png", "file:///x/%231%20100%25.png"},
      {"/x/a:b\\c.png", "file:///x/a%3Ab%5Cc.png"},
      {"/x/\"<&>'.png", "file:///x/%22%3C%26%3E%27.png"},
      {"/x/caf\xc3\xa9.png", "file:///x/caf%C3%A9.png"},
      {"/x/\xff.png", "file:///x/%FF.png"},
      {"rel/dir/v-1_2~.png", "file:rel/dir/v-1_2~.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
  EXPECT_EQ(EscapeHtml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
}

// The pane decodes an image it could open at its own size; a picture it could
// not open would leave only a placeholder.
bool HasCellOfSize(const wxHtmlCell* cell, int width, int height) {
  for (; cell != nullptr; cell = cell->GetNext()) {
    if (cell->GetFirstChild() == nullptr && cell->GetWidth() == width &&
        cell->GetHeight() == height)
      return true;
    if (HasCellOfSize(cell->GetFirstChild(), width, height)) return true;
  }
  return false;
}

TEST(PreviewPage, ThePaneOpensAnyFileName) {
  ScopedTempDir dir;
  const char* names[] = {"plain.png",       "with space.png",  "hash#1.png",  "100%.png",
                         "a&b.png",         "quote\".png",     "lt<gt>.png",  "colon:x.png",
                         "back\\slash.png", "caf\xc3\xa9.png", "byte\xff.png"};
  wxFrame frame(nullptr, wxID_ANY, "pane");
  auto* pane = new wxHtmlWindow(&frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
  RegisterFileUrlHandler();  // as the dialog does
  OpenedFiles opened;
  for (const char* name : names) {
    const std::string path = dir / name;
    WriteFrame(dir / "fixture.png", 37, 23, 5);  // the fixture writer takes UTF-8 names only
    ASSERT_EQ(std::rename((dir / "fixture.png").c_str(), path.c_str()), 0) << name;
    pane->SetPage(wxString::FromUTF8("<img src=\"" + EscapeHtml(FileUrl(path)) + "\">"));
    EXPECT_EQ(opened.Take(), std::vector<std::string>{FileUrl(path)}) << name;
    EXPECT_TRUE(HasCellOfSize(pane->GetInternalRepresentation(), 37, 23)) << name << " not decoded";
  }
}

}  // namespace
}  // namespace ovix::test
