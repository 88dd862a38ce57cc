#pragma once
// Console input and output of the program: messages verbatim (never used as
// formats), names in a printable form, the waits for Enter, and the rows
// argument.

#include <cstdint>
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

/// Reads standard input up to and including the next line feed, or to its end.
void WaitForEnter(std::FILE* in);

/// The rows argument as the C runtime's decimal conversion reads it: leading
/// white space, an optional sign, digits up to the first other character; no
/// digits give 0; values beyond 32-bit int saturate to INT_MAX or INT_MIN.
std::int32_t ParseRows(const std::string& text);

}  // namespace ovix
