#pragma once
// The words both modes show: text written as it stands, names in a printable
// form, and the loading lines.

#include <cstdio>
#include <string>

#include "text/printable_text.h"

namespace ovix {

/// Writes `text` as it stands and flushes, so a prompt is visible before a wait.
void Print(std::FILE* stream, const std::string& text);

/// The line announcing that the image at `path` is being loaded:
/// "Loading: ", its file name as PrintableText shows it, a line feed.
std::string LoadingLine(const std::string& path);

}  // namespace ovix
