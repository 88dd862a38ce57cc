/*
 * Turns field values into the text that listings show, and reads a component name in either of its
 * two stored forms.
 */
#include "movie/field_table.h"

#include <iomanip>
#include <sstream>

namespace ovix {

std::string HexText(std::uint64_t v, int digits) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << v;
  return s.str();
}

std::string RealText(double v) {
  std::ostringstream s;
  s << std::setprecision(9) << v;
  return s.str();
}

// A first byte of 4 before `abcd` is taken as a count; a 13-byte body starting with `V` (86)
// cannot be counted, so its text runs to the first zero. Both paths consume every remaining byte.
std::string ReadComponentName(ByteReader& r) {
  const std::size_t left = r.remaining();
  if (left == 0) return {};
  const std::uint8_t* p = r.here();
  const std::size_t counted = std::size_t{p[0]} + 1;
  // Counted, and nothing but zeros after the name: QuickTime's form.
  if (counted <= left &&
      std::all_of(p + counted, p + left, [](std::uint8_t b) { return b == 0; })) {
    std::string s = r.Counted();
    r.Skip(left - counted);
    return s;
  }
  std::string s(reinterpret_cast<const char*>(p),
                static_cast<std::size_t>(std::find(p, p + left, 0) - p));
  r.Skip(left);
  return s;
}

}  // namespace ovix
