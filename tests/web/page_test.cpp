// The page as built: its own files inline, the settings as JSON data, and a
// title that cannot break out of the markup or the script.

#include "web/page.h"

#include <gtest/gtest.h>

#include <regex>

#include "web/viewer_assets.h"

namespace ovix {
namespace {

ViewerSettings TwoViews() {
  ViewerSettings s;
  s.width = 64;
  s.height = 48;
  s.columns = 2;
  s.rows = 1;
  s.startColumn = 1;
  s.panStep = 180;
  s.tiltStep = 180;
  s.frames = {0, 1};
  return s;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Page, HoldsTheViewerAndItsSettings) {
  const std::string page = BuildPage(TwoViews(), "Teapot");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find(std::string(ViewerCss())), std::string::npos);
  EXPECT_NE(page.find(std::string(ViewerJs())), std::string::npos);
  EXPECT_NE(page.find("<title>Teapot</title>"), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"Teapot\""), std::string::npos);
  EXPECT_NE(page.find("id=\"ovix-settings\">" + SettingsJson(TwoViews()) + "</script>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"frames/0001.jpg\">"), std::string::npos) << "the start view";
  EXPECT_EQ(page.find("{{"), std::string::npos) << "a marker left unfilled";
  // A classic script: no modules, no fetch, nothing from elsewhere.
  EXPECT_EQ(page.find("type=\"module\""), std::string::npos);
  EXPECT_FALSE(std::regex_search(page, std::regex("fetch\\(|XMLHttpRequest|import\\(")));
  EXPECT_FALSE(std::regex_search(page, std::regex("(src|href)=\"(https?:)?//")));
}

TEST(Page, OwnScriptAndStyleStayUnder15KB) {
  EXPECT_LT(ViewerJs().size() + ViewerCss().size(), 15u * 1024u);
}

TEST(Page, TitleIsEscapedEverywhere) {
  const std::string title = "A \"pot\" & <b>it's</b></script><script>alert(1)</script>\xFF";
  const std::string page = BuildPage(TwoViews(), title);
  const std::string escaped =
      "A &quot;pot&quot; &amp; &lt;b&gt;it&#39;s&lt;/b&gt;&lt;/script&gt;&lt;script&gt;"
      "alert(1)&lt;/script&gt;\xEF\xBF\xBD";
  EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>" + escaped + "</h1>"), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"" + escaped + "\""), std::string::npos);
  EXPECT_EQ(Count(page, "<script"), 2u) << "only the settings and the viewer";
  EXPECT_EQ(page.find("\xFF"), std::string::npos);
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
}

TEST(Page, ZoomHelpOnlyWhenTheMovieZooms) {
  ViewerSettings s = TwoViews();
  const std::string plain = BuildPage(s, "x");
  s.canZoom = true;
  s.minFieldOfView = 10;
  s.fieldOfView = s.startFieldOfView = 40;
  const std::string zooms = BuildPage(s, "x");
  EXPECT_EQ(plain.find("the wheel, a pinch or + and \xE2\x88\x92 zoom"), std::string::npos);
  EXPECT_NE(zooms.find("the wheel, a pinch or + and \xE2\x88\x92 zoom"), std::string::npos);
}

}  // namespace
}  // namespace ovix
