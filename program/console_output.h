#pragma once
// What the programs write to their standard streams: text as it stands.

#include <cstdio>
#include <string>

namespace ovix {

/// Writes `text` as it stands (never as a format) and flushes, so that a
/// prompt is visible before a wait.
void Print(std::FILE* stream, const std::string& text);

}  // namespace ovix
