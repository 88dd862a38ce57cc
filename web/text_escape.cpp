/*
 * Turns arbitrary bytes into text that can stand in HTML or in a script. Both escapers take their
 * input from ForEachSequence, so they decide on whole UTF-8 sequences and ill-formed bytes never
 * reach the output.
 */
#include "web/text_escape.h"

#include <cstdint>
#include <cstdio>

#include "text/utf8.h"

namespace ovix {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Calls `each` with every well-formed sequence of `text`, and with U+FFFD in
// place of every byte that is not part of one.
template <typename Each>
void ForEachSequence(std::string_view text, Each each) {
  while (!text.empty()) {
    // A length of 0 marks an ill-formed byte; skipping just that one keeps the loop moving, so
    // "A\xFFB" gives A, U+FFFD, B.
    const std::size_t length = Utf8SequenceLength(text);
    each(length ? text.substr(0, length) : kReplacement);
    text.remove_prefix(length ? length : 1);
  }
}

}  // namespace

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
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast.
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
    // Escaping '<' keeps a "</script>" in the text from ending the script element. U+2028 and
    // U+2029 end a line in older JavaScript, which breaks a string literal.
    if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9" || c < 0x20 || c == '<' ||
        c == '>' || c == '&') {
      char escape[8];
      // Only those two separators get here with more than one byte, and their third byte tells
      // them apart.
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
