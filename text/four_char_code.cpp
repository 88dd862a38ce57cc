/*
 * Turns a code into text, falling back from its own characters to hex as soon as one byte lies
 * outside printable ASCII.
 */
#include "text/four_char_code.h"

#include <algorithm>

namespace ovix {

namespace {

bool Printable(std::string_view code) {
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::string FourCharCodeName(std::string_view code) {
  if (Printable(code)) return std::string(code);
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (char c : code) {
    // Unsigned first: where char is signed, a byte such as 0xA9 would shift to a negative index.
    const auto b = static_cast<unsigned char>(c);
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string QuotedFourCharCode(std::string_view code) {
  return Printable(code) ? "'" + std::string(code) + "'" : FourCharCodeName(code);
}

}  // namespace ovix
