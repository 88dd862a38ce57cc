#pragma once
// The words both modes show: the loading lines. The modes print them.

#include <string>

#include "text/printable_text.h"

namespace ovix {

/// The line announcing that the image at `path` is being loaded:
/// "Loading: ", its file name as PrintableText shows it, a line feed.
std::string LoadingLine(const std::string& path);

}  // namespace ovix
