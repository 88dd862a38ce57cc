#pragma once
// The words both modes show: names in a printable form, and the loading
// lines. The modes print them.

#include <string>

namespace ovix {

/// `name` as UTF-8 text: valid UTF-8 stays, every other byte becomes U+FFFD.
std::string PrintableName(const std::string& name);

/// The part of `path` after its last '/', or the whole path.
std::string BaseName(const std::string& path);

/// The line announcing that the image at `path` is being loaded:
/// "Loading: ", its file name, a line feed.
std::string LoadingLine(const std::string& path);

}  // namespace ovix
