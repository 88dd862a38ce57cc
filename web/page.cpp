/*
 * Builds a site's pages and scripts as strings from the viewer settings. The HTML pages go through
 * PageValues, which escapes the texts, and FillTemplate, which puts them into the template. The
 * scripts are concatenated instead, with their values written as JSON.
 */
#include "web/page.h"

#include "web/text_escape.h"
#include "web/viewer_assets.h"

namespace ovix {
namespace {

// back() on an empty list is undefined, so without sizes the poster takes the settings' own width
// and height.
std::map<std::string_view, std::string> PageValues(const ViewerSettings& settings) {
  const bool sized = !settings.sizes.empty();
  return {
      {"title", EscapeHtml(settings.title)},
      {"help", EscapeHtml(HelpText(settings))},
      {"posterWidth", std::to_string(sized ? settings.sizes.back().width : settings.width)},
      {"posterHeight", std::to_string(sized ? settings.sizes.back().height : settings.height)},
  };
}

}  // namespace

std::string FillTemplate(std::string_view text,
                         const std::map<std::string_view, std::string>& values) {
  std::string out;
  out.reserve(text.size() + 4096);
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("{{", at);
    // A missing opener and a missing closer both leave close at npos, so one test ends the loop
    // and the rest is copied as it stands.
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open);
    if (close == std::string_view::npos) break;
    const auto value = values.find(text.substr(open + 2, close - open - 2));
    // An unknown marker is copied whole, braces included. For "a{{x}}b" with x known, open is 1
    // and close 4: "a" is copied, the value follows, and the scan resumes at 6.
    out.append(text.substr(at, (value == values.end() ? close + 2 : open) - at));
    if (value != values.end()) out += value->second;
    at = close + 2;
  }
  out.append(text.substr(at));
  return out;
}

std::string HelpText(const ViewerSettings& s) {
  std::string help = "Drag or use the arrow keys to turn the object";
  if (s.canZoom) help += "; the wheel, a pinch or + and \xE2\x88\x92 zoom";
  help += ". Home returns to the first view.";
  if (s.rows > 1) {
    help +=
        " On a touch screen a swipe up or down scrolls the page: to tilt the object, start the "
        "swipe sideways and then move up or down, or go full screen.";
  }
  return help;
}

std::string BuildPage(const ViewerSettings& settings) {
  return FillTemplate(ViewerHtml(), PageValues(settings));
}

std::string BuildEmbedPage(const ViewerSettings& settings) {
  return FillTemplate(EmbedHtml(), PageValues(settings));
}

std::string BuildViewerScript(const std::string& settingsPath, const ViewerSettings& settings) {
  // The element's steps and its script, each as it stands in web/, inside one
  // function whose argument carries this site's settings and the style.
  std::string script = "(function (bundle) {\n";
  script += ViewerStepsJs();
  script += "\n";
  script += ViewerJs();
  // The leading newline keeps a line comment at the end of the viewer script from swallowing the
  // closing brace.
  script += "\n})({\"settingsPath\":" + JsonInScript(settingsPath) +
            ",\n\"style\":" + JsonInScript(std::string(ViewerCss())) +
            ",\n\"settings\":" + SettingsJson(settings) + "});\n";
  return script;
}

std::string BuildSettingsScript(const ViewerSettings& settings) {
  // document.currentScript is set only while a classic script runs, so it is passed on at once;
  // the element must already be defined, or get() yields undefined.
  return "customElements.get(\"ovix-viewer\").receive(document.currentScript, " +
         SettingsJson(settings) + ");\n";
}

}  // namespace ovix
