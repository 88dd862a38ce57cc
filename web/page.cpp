#include "web/page.h"

#include <map>

#include "web/text_escape.h"
#include "web/viewer_assets.h"

namespace ovix {

std::string BuildPage(const ViewerSettings& settings, const std::string& title) {
  const std::map<std::string_view, std::string> values = {
      {"title", EscapeHtml(title)},
      {"style", std::string(ViewerCss())},
      {"script", std::string(ViewerJs())},
      {"settings", SettingsJson(settings)},
      {"startFrame", EscapeHtml(FrameFileName(StartSample(settings)))},
      {"zoomHelp", settings.canZoom ? "; the wheel, a pinch or + and − zoom" : ""},
  };
  // One pass over the template: what goes in is never searched for markers.
  const std::string_view html = ViewerHtml();
  std::string page;
  page.reserve(html.size() + 4096 + settings.frames.size() * 20);
  std::size_t at = 0;
  while (true) {
    const std::size_t open = html.find("{{", at);
    const std::size_t close = open == std::string_view::npos ? open : html.find("}}", open);
    if (close == std::string_view::npos) break;
    const auto value = values.find(html.substr(open + 2, close - open - 2));
    page.append(html.substr(at, (value == values.end() ? close + 2 : open) - at));
    if (value != values.end()) page += value->second;
    at = close + 2;
  }
  page.append(html.substr(at));
  return page;
}

}  // namespace ovix
