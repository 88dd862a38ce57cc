#include "movie/byte_reader.h"

#include <algorithm>

namespace ovix {

std::string CodeName(FourCC code) {
  if (std::all_of(code.code, code.code + 4, [](char c) { return c >= 0x20 && c <= 0x7E; }))
    return code.str();
  static const char kHex[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (char c : code.code) {
    const auto b = static_cast<unsigned char>(c);
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string PrintableCode(FourCC code) {
  const std::string name = CodeName(code);
  return name == code.str() ? "'" + name + "'" : name;
}

}  // namespace ovix
