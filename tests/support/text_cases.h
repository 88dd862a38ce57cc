#pragma once
// Names and strings as files may hold them, and how every output shows each:
// the console's lines, the dialog's log, the atom listing (printed) and the
// JSON document (json, hex). One table, so that the outputs cannot drift apart.

#include <string>
#include <vector>

namespace ovix::test {

struct TextCase {
  const char* label;
  std::string bytes;    // the name or string as the file holds it (no NUL, no '/')
  std::string printed;  // on a terminal and in the log
  std::string json;     // inside the quotes of a JSON string
  std::string hex;      // the sibling "_hex" member, for bytes that are not UTF-8; "" for none
};

inline const std::vector<TextCase>& TextCases() {
  static const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  static const std::vector<TextCase> cases = {
      {"plain", "v %s %n \\x41 'q'", "v %s %n \\x41 'q'", "v %s %n \\\\x41 'q'", ""},
      {"a line feed that would print a line of its own", "a\nOperation Completed\n",
       "a\\nOperation Completed\\n", "a\\u000aOperation Completed\\u000a", ""},
      {"a colour and a title-setting sequence", "\x1B[31mred\x1B]0;owned\x07",
       "\\x1b[31mred\\x1b]0;owned\\x07", "\\u001b[31mred\\u001b]0;owned\\u0007", ""},
      {"carriage return and tab", "cr\rtab\t", "cr\\rtab\\t", "cr\\u000dtab\\u0009", ""},
      {"other C0 bytes and DEL", "\x01\x1F\x7F", "\\x01\\x1f\\x7f", "\\u0001\\u001f\x7F", ""},
      {"C1 controls, each of their two bytes", "c1\xC2\x85\xC2\x9B", "c1\\xc2\\x85\\xc2\\x9b",
       "c1\xC2\x85\xC2\x9B", ""},
      {"two, three and four byte characters, and no-break space after the C1 range",
       "f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x98\x80\xC2\xA0",
       "f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x98\x80\xC2\xA0",
       "f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x98\x80\xC2\xA0", ""},
      {"Latin-1", "f\xFCr", "f\\xfcr", "f" + r + "r", "66fc72"},
      {"a surrogate", "s\xED\xA0\x80", "s\\xed\\xa0\\x80", "s" + r + r + r, "73eda080"},
      {"an overlong '/'", "o\xC0\xAF", "o\\xc0\\xaf", "o" + r + r, "6fc0af"},
      {"an overlong three byte form", "\xE0\x80\xAF", "\\xe0\\x80\\xaf", r + r + r, "e080af"},
      {"F5 to F7", "\xF5\x80\x80\x80\xF7", "\\xf5\\x80\\x80\\x80\\xf7", r + r + r + r + r,
       "f5808080f7"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", r + r + r + r, "f4908080"},
      {"a sequence cut short, then a control", "\xE2\x82\n", "\\xe2\\x82\\n", r + r + "\\u000a",
       "e2820a"},
  };
  return cases;
}

}  // namespace ovix::test
