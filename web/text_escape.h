#pragma once
// Text made safe for the page: names and titles may hold any bytes, but the
// page is UTF-8 and its markup and script must never be closed by them.

#include <string>
#include <string_view>

namespace ovix {

/// `text` as HTML text or as a quoted attribute value: valid UTF-8, with
/// & < > " ' as character references and control characters other than tab,
/// newline and carriage return as U+FFFD.
std::string EscapeHtml(std::string_view text);

/// `text` as a JSON string (with its quotes) that may also stand inside a
/// script element: valid UTF-8, with < > & and U+2028, U+2029 as \u escapes,
/// so that no "</script>" or "<!--" can appear in it.
std::string JsonInScript(std::string_view text);

}  // namespace ovix
