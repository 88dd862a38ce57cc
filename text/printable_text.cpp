#include "text/printable_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace ovix {

namespace {

void AppendHexByte(std::string& out, char c) {
  static const char kHex[] = "0123456789abcdef";
  const auto b = static_cast<std::uint8_t>(c);
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    const auto lead = static_cast<std::uint8_t>(text[0]);
    // A C1 control is the two bytes C2 80 to C2 9F.
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0;
    if (length == 0) {
      // Not UTF-8: the byte itself, so that two names that differ only in
      // such bytes still read differently.
      AppendHexByte(out, text[0]);
      text.remove_prefix(1);
      continue;
    }
    if (c1) {
      AppendHexByte(out, text[0]);
      AppendHexByte(out, text[1]);
    } else if (lead == '\n') {
      out += "\\n";
    } else if (lead == '\r') {
      out += "\\r";
    } else if (lead == '\t') {
      out += "\\t";
    } else if (lead < 0x20 || lead == 0x7F) {
      AppendHexByte(out, text[0]);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string Quoted(std::string_view name) { return "'" + PrintableText(name) + "'"; }

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace ovix
