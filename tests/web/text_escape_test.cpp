// Names and titles hold any bytes; the page holds valid UTF-8 in which none of
// them can close an attribute, an element or the script.

#include "web/text_escape.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace ovix {
namespace {

// One input and the exact bytes each of the three functions must return for it. The label goes
// into the failure message, because the bytes themselves may not be readable there.
struct Case {
  std::string in;
  std::string utf8;  // ValidUtf8
  std::string html;  // EscapeHtml
  std::string json;  // JsonInScript
  const char* label;
};

const Case kCases[] = {
    {"plain", "plain", "plain", "\"plain\"", "ASCII"},
    {"a b&c", "a b&c", "a b&amp;c", "\"a b\\u0026c\"", "space and ampersand"},
    {"\"it's\"", "\"it's\"", "&quot;it&#39;s&quot;", "\"\\\"it's\\\"\"", "quotes"},
    {"</script><b>", "</script><b>", "&lt;/script&gt;&lt;b&gt;",
     "\"\\u003c/script\\u003e\\u003cb\\u003e\"", "markup"},
    {"<!--", "<!--", "&lt;!--", "\"\\u003c!--\"", "comment opener"},
    {"back\\slash", "back\\slash", "back\\slash", "\"back\\\\slash\"", "backslash"},
    {"tab\tnl\n", "tab\tnl\n", "tab\tnl\n", "\"tab\\u0009nl\\u000a\"", "tab and newline"},
    {"bell\x07", "bell\x07", "bell\xEF\xBF\xBD", "\"bell\\u0007\"", "control character"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
     "two, three and four byte sequences"},
    {"x\xFFy", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy", "\"x\xEF\xBF\xBDy\"", "a byte never in UTF-8"},
    {"\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\"", "a lone continuation byte"},
    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "an overlong '/'"},
    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "a surrogate"},
    {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "a sequence cut short"},
    {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "past U+10FFFF"},
    {"\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9",
     "\"\\u2028\\u2029\"", "line and paragraph separators"},
};

TEST(TextEscape, EveryCase) {
  for (const Case& c : kCases) {
    // Each function gets the raw input, not the output of another, so EscapeHtml and JsonInScript
    // have to replace bad bytes themselves: x FF y comes out with U+FFFD from all three.
    EXPECT_EQ(ValidUtf8(c.in), c.utf8) << c.label;
    EXPECT_EQ(EscapeHtml(c.in), c.html) << c.label;
    EXPECT_EQ(JsonInScript(c.in), c.json) << c.label;
  }
}

}  // namespace
}  // namespace ovix
