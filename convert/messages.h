#pragma once
// The words both modes show: text written as it stands, names in a printable
// form, and the loading lines.

#include <cstdio>
#include <string>

namespace ovix {

/// Writes `text` as it stands and flushes, so a prompt is visible before a wait.
void Print(std::FILE* stream, const std::string& text);

/// `name` as UTF-8 text: valid UTF-8 stays, every other byte becomes U+FFFD.
std::string PrintableName(const std::string& name);

/// The part of `path` after its last '/', or the whole path.
std::string BaseName(const std::string& path);

/// The line announcing that the image at `path` is being loaded:
/// "Loading: ", its file name, a line feed.
std::string LoadingLine(const std::string& path);

}  // namespace ovix
