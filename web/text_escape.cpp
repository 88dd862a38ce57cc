#include "web/text_escape.h"

#include <cstdint>
#include <cstdio>

namespace ovix {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Calls `each` with every well-formed sequence of `text`, and with U+FFFD in
// place of every byte that is not part of one.
template <typename Each>
void ForEachSequence(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    each(length ? text.substr(0, length) : kReplacement);
    text.remove_prefix(length ? length : 1);
  }
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachSequence(text, [&](std::string_view sequence) { out += sequence; });
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachSequence(text, [&](std::string_view sequence) {
    const char c = sequence[0];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == 0x7F) {
          out += kReplacement;
        } else {
          out += sequence;
        }
    }
  });
  return out;
}

std::string JsonInScript(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  ForEachSequence(text, [&](std::string_view sequence) {
    const auto c = static_cast<unsigned char>(sequence[0]);
    if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9" || c < 0x20 || c == '<' ||
        c == '>' || c == '&') {
      char escape[8];
      const unsigned code = sequence.size() == 1 ? c : (sequence[2] == '\xA8' ? 0x2028 : 0x2029);
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      out += escape;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += sequence;
    } else {
      out += sequence;
    }
  });
  out += '"';
  return out;
}

}  // namespace ovix
