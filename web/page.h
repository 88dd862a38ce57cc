#pragma once
// The site's text files, each from its template in web/ (filled in one pass,
// so that nothing put in is searched for markers): index.html, embed.html,
// ovix-viewer.js with its style inside, and the export's settings script.

#include <map>
#include <string>
#include <string_view>

#include "web/viewer_settings.h"

namespace ovix {

/// `text` with each `{{name}}` whose name `values` holds replaced by its value.
std::string FillTemplate(std::string_view text,
                         const std::map<std::string_view, std::string>& values);

/// index.html: the heading, one viewer of the site and the help text, titled
/// settings.title (any bytes).
std::string BuildPage(const ViewerSettings& settings);

/// embed.html: the viewer alone, filling its window, for an iframe.
std::string BuildEmbedPage(const ViewerSettings& settings);

/// ovix-viewer.js for a site of `settings`, whose settings script lies at
/// `settingsPath`, relative to the site: the element and the settings, so
/// that a page's first frame waits only on this one script.
std::string BuildViewerScript(const std::string& settingsPath, const ViewerSettings& settings);

/// The settings script of an export: it hands the settings to the element.
std::string BuildSettingsScript(const ViewerSettings& settings);

/// How to use the viewer of `settings`, in words for the page.
std::string HelpText(const ViewerSettings& settings);

}  // namespace ovix
