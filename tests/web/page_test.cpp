// The site's text files as built: the element in both pages with its poster,
// the viewer script with its style and its site's settings path, the settings
// script, and a title that cannot break out of the markup or the script.

#include "web/page.h"

#include <gtest/gtest.h>

#include <regex>

#include "web/viewer_assets.h"

namespace ovix {
namespace {

// The tests' expected strings hang on these values: the poster's 32 x 24 is the last entry of
// `sizes`, and the folder name in the paths is the one the script tests pass as the settings path.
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
  s.title = "Teapot";
  s.sizes = {{64, 48, "ovix-0123456789ab/64/"}, {32, 24, "ovix-0123456789ab/32/"}};
  return s;
}

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Classic scripts only, nothing fetched, nothing from elsewhere, no ids.
void ExpectSelfContained(const std::string& text) {
  // FillTemplate leaves a marker it has no value for in place, so a misspelt name in a template
  // shows up here.
  EXPECT_EQ(text.find("{{"), std::string::npos) << "a marker left unfilled";
  EXPECT_EQ(text.find("type=\"module\""), std::string::npos);
  EXPECT_FALSE(std::regex_search(text, std::regex("fetch\\(|XMLHttpRequest|import\\(")));
  // This catches absolute addresses and those that start with two slashes and take the page's
  // scheme; relative ones such as "./" pass.
  EXPECT_FALSE(std::regex_search(text, std::regex("(src|href)=\"(https?:)?//")));
  EXPECT_FALSE(std::regex_search(text, std::regex("\\bid=\"")));
}

TEST(Page, BothPagesHoldOneViewerOfTheSiteWithItsPoster) {
  // The trailing newline and "<" pin down that the next tag follows on a line of its own, with no
  // text after the element.
  const std::string element =
      "<ovix-viewer src=\"./\"><img src=\"poster.jpg\" alt=\"Teapot\" width=\"32\" "
      "height=\"24\"></ovix-viewer>\n<";
  const std::string page = BuildPage(TwoViews());
  // rfind from position 0 can match only at the very start, so this tests a prefix without
  // searching the whole page.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(Count(page, element), 1u) << "the poster at the smallest size";
  // One script tag in all, together with the exact tag looked up below, means that the page's only
  // script is the viewer's.
  EXPECT_EQ(Count(page, "<script"), 1u);
  EXPECT_NE(page.find("<script src=\"ovix-viewer.js\"></script>"), std::string::npos);
  EXPECT_NE(page.find("<title>Teapot</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Teapot</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"help\">Drag or use the arrow keys"), std::string::npos);
  ExpectSelfContained(page);

  const std::string embed = BuildEmbedPage(TwoViews());
  EXPECT_EQ(Count(embed, element), 1u);
  EXPECT_EQ(Count(embed, "<script"), 1u);
  EXPECT_NE(embed.find("<script src=\"ovix-viewer.js\"></script>"), std::string::npos);
  EXPECT_EQ(embed.find("<h1"), std::string::npos) << "the viewer alone";
  EXPECT_EQ(embed.find("class=\"help\""), std::string::npos);
  ExpectSelfContained(embed);
}

TEST(Page, ViewerScriptCarriesItsSiteSettingsAndStyleAsData) {
  const std::string script = BuildViewerScript("ovix-0123456789ab/settings.js", TwoViews());
  // The files of web/ as they stand, inside one function of the site's data.
  EXPECT_EQ(script.rfind("(function (bundle) {\n" + std::string(ViewerStepsJs()) + "\n" +
                             std::string(ViewerJs()) + "\n})({",
                         0),
            0u);
  EXPECT_EQ(Count(script, "Viewer.site(here, bundle.settingsPath, bundle.settings);"), 1u);
  EXPECT_EQ(Count(script, "customElements.define(\"ovix-viewer\""), 1u);
  EXPECT_EQ(Count(script, "{\"settingsPath\":\"ovix-0123456789ab/settings.js\",\n"), 1u);
  // The settings come last in the object passed to the function, so the script ends with the close
  // of their JSON and then "});".
  EXPECT_EQ(Count(script, "\n\"settings\":" + SettingsJson(TwoViews()) + "});\n"), 1u);
  // The style as one JSON string: its first rule, with its quotes escaped.
  const std::string css(ViewerCss());
  // The first line is looked up as it stands in the CSS, so it matches only while that line holds
  // nothing the JSON string has to escape.
  EXPECT_NE(script.find("\n\"style\":\"" + css.substr(0, css.find('\n'))), std::string::npos);
  ExpectSelfContained(script);
}

TEST(Page, SettingsScriptHandsTheSettingsToTheElement) {
  // `customElements.get` gives undefined for a name not yet defined, so the viewer script has to
  // run before this one.
  EXPECT_EQ(BuildSettingsScript(TwoViews()),
            "customElements.get(\"ovix-viewer\").receive(document.currentScript, " +
                SettingsJson(TwoViews()) + ");\n");
}

TEST(Page, OwnScriptAndStyleStayUnder48KB) {
  // The limit is 49152 bytes, itself excluded. Settings of two frames keep the site's data a small
  // part of what is measured.
  EXPECT_LT(BuildViewerScript("ovix-0123456789ab/settings.js", TwoViews()).size(), 48u * 1024u);
}

TEST(Page, TitleIsEscapedEverywhere) {
  ViewerSettings s = TwoViews();
  // The title holds each character that HTML escapes, a closing script tag, and the byte FF, which
  // cannot occur in UTF-8 and is expected to become U+FFFD (EF BF BD).
  s.title = "A \"pot\" & <b>it's</b></script><script>alert(1)</script>\xFF";
  const std::string escaped =
      "A &quot;pot&quot; &amp; &lt;b&gt;it&#39;s&lt;/b&gt;&lt;/script&gt;&lt;script&gt;"
      "alert(1)&lt;/script&gt;\xEF\xBF\xBD";
  for (const std::string& page : {BuildPage(s), BuildEmbedPage(s)}) {
    EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
    EXPECT_NE(page.find("alt=\"" + escaped + "\""), std::string::npos);
    // An unescaped title would bring a second script tag and make this 2.
    EXPECT_EQ(Count(page, "<script"), 1u) << "only the viewer's";
    EXPECT_EQ(page.find("\xFF"), std::string::npos);
    EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  }
  // Checked outside the loop because the embed page has no heading.
  EXPECT_NE(BuildPage(s).find("<h1>" + escaped + "</h1>"), std::string::npos);
  const std::string settings = BuildSettingsScript(s);
  EXPECT_EQ(settings.find("</script>"), std::string::npos);
  EXPECT_EQ(settings.find("\xFF"), std::string::npos);
}

TEST(Page, HelpSaysWhatTheMovieAllows) {
  ViewerSettings s = TwoViews();
  // The three bytes are U+2212, the minus sign, not the ASCII hyphen.
  const std::string zoomWords = "the wheel, a pinch or + and \xE2\x88\x92 zoom";
  const std::string tiltWords =
      "start the swipe sideways and then move up or down, or go full screen";
  EXPECT_EQ(BuildPage(s).find(zoomWords), std::string::npos);
  EXPECT_EQ(BuildPage(s).find(tiltWords), std::string::npos) << "one row: nothing to tilt";
  s.canZoom = true;
  s.minFieldOfView = 10;
  s.fieldOfView = s.startFieldOfView = 40;
  s.rows = 2;
  EXPECT_NE(BuildPage(s).find(zoomWords), std::string::npos);
  EXPECT_NE(BuildPage(s).find(tiltWords), std::string::npos);
}

TEST(Page, TemplatesAreFilledInOnePass) {
  // The value of x is itself a marker and comes out as text, while the template's own y is filled.
  // An unknown name and an opening without its close are copied unchanged.
  EXPECT_EQ(FillTemplate("a{{x}}b{{y}}c{{unknown}}d{{", {{"x", "{{y}}"}, {"y", "Y"}}),
            "a{{y}}bYc{{unknown}}d{{");
}

}  // namespace
}  // namespace ovix
