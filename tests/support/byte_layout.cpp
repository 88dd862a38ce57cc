/*
 * Converts between raw byte strings and the forms a test can write or read, so that expected
 * binary data is compared as plain strings and failures print legibly.
 */
#include "support/byte_layout.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace ovix::test {

// The cast keeps the low eight bits of each shift, so BigEndian(1965, 4) gives 00 00 07 AD; higher
// bytes of the value are dropped silently.
std::string BigEndian(std::uint64_t value, int bytes) {
  std::string s;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) s += static_cast<char>(value >> shift);
  return s;
}

std::string ExpectedBytes(const std::string& layout) {
  std::string bytes;
  std::size_t i = 0;
  while (i < layout.size()) {
    const char c = layout[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      const std::size_t close = layout.find('\'', i + 1);
      if (close == std::string::npos) throw std::invalid_argument("unclosed quote in " + layout);
      bytes += layout.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      if (i + 1 >= layout.size() || !std::isxdigit(static_cast<unsigned char>(layout[i + 1])))
        throw std::invalid_argument("bad byte in " + layout);
      bytes += static_cast<char>(std::stoi(layout.substr(i, 2), nullptr, 16));
      i += 2;
    }
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  // The bytes are taken as unsigned because a negative char would be widened and printed as
  // FFFFFFxx.
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::vector<std::uint8_t> AsBytes(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace ovix::test
