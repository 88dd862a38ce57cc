#pragma once
// Console input and output of the program: messages verbatim (never used as
// formats), the waits for Enter, and the rows argument.

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/messages.h"
#include "program/console_output.h"

namespace ovix {

/// Reads the input `fd` up to and including the next line feed, or to its end;
/// a stop signal (before or during the wait) ends the wait at once.
void WaitForEnter(int fd);

/// The rows argument as the C runtime's decimal conversion reads it: leading
/// white space, an optional sign, digits up to the first other character; no
/// digits give 0; values beyond 32-bit int saturate to INT_MAX or INT_MIN.
std::int32_t ParseRows(const std::string& text);

}  // namespace ovix
