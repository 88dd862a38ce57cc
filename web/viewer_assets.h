#pragma once
// The site's own files (web/viewer.html, embed.html, viewer.css, viewer_steps.js,
// viewer.js), built into
// the program as they stand in the source tree.

#include <string_view>

namespace ovix {

std::string_view ViewerHtml();
std::string_view EmbedHtml();
std::string_view ViewerCss();
std::string_view ViewerStepsJs();
std::string_view ViewerJs();

}  // namespace ovix
