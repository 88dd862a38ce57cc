#pragma once
// Names and strings read from files, as the terminal and the dialog's log
// show them: whatever bytes a name holds, it can neither start a line nor
// send the terminal a sequence of its own.

#include <string>
#include <string_view>

namespace ovix {

/// `text` with control characters written out: line feed, carriage return
/// and tab as \n, \r and \t; every other C0 byte, DEL, each byte of a C1
/// control (U+0080 to U+009F, so "\xc2\x85" for U+0085) and each byte that
/// is not part of well-formed UTF-8 as \xHH, two lower-case hex digits. Every
/// other character stays as it is, so the result is UTF-8 without controls,
/// and showing it again changes nothing.
std::string PrintableText(std::string_view text);

/// `name` in single quotes as PrintableText shows it: how a message names a file.
std::string Quoted(std::string_view name);

/// The part of `path` after its last '/', or the whole path.
std::string BaseName(std::string_view path);

}  // namespace ovix
