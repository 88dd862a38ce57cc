#pragma once
// A four-character code (an atom type, a codec, a controller type) as every
// program shows it: its characters when all four are printable ASCII, else
// its four bytes in hexadecimal, so that no two codes look alike.

#include <string>
#include <string_view>

namespace ovix {

/// "jpeg" for a printable code, "0x01020304" for any other: how an atom path
/// and JSON name a code. `code` holds four bytes.
std::string FourCharCodeName(std::string_view code);

/// "'jpeg'" for a printable code, "0x01020304" for any other: how a message
/// names a code.
std::string QuotedFourCharCode(std::string_view code);

}  // namespace ovix
