#pragma once
// The exported page: web/viewer.html with its style and classic script
// inline, the viewer's settings as JSON data and the title escaped.

#include <string>

#include "web/viewer_settings.h"

namespace ovix {

/// The whole index.html for `settings`, titled `title` (any bytes).
std::string BuildPage(const ViewerSettings& settings, const std::string& title);

}  // namespace ovix
