// Names as the terminal and the log show them, and the one UTF-8 check under
// every output.

#include "text/printable_text.h"

#include <gtest/gtest.h>

#include "support/text_cases.h"
#include "text/utf8.h"

namespace ovix::test {
namespace {

TEST(PrintableText, EveryCase) {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PrintableText(c.bytes), c.printed);
    EXPECT_EQ(Quoted(c.bytes), "'" + c.printed + "'");
    // What is shown once is shown the same way again: a message that names a
    // file already shown keeps its words when it is printed.
    EXPECT_EQ(PrintableText(c.printed), c.printed);
    EXPECT_TRUE(IsUtf8(c.printed));
    EXPECT_EQ(IsUtf8(c.bytes), c.hex.empty());
  }
}

TEST(Utf8, EachByteOutsideAWellFormedSequenceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},  // to U+10FFFF
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},             // U+D7FF, just below the surrogates
      {"\xED\xBF\xBF", r + r + r},                  // the last surrogate
      {"\xF0\x8F\xBF\xBF", r + r + r + r},          // an overlong four byte form
      {"\x80\xBF", r + r},                          // continuation bytes alone
      {"\xC2", r},                                  // a lead byte at the end
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},  // the old five byte forms
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ValidUtf8(in), out) << in;
    EXPECT_EQ(IsUtf8(in), in == out) << in;
  }
  for (const TextCase& c : TextCases()) {
    if (c.hex.empty()) {
      EXPECT_EQ(ValidUtf8(c.bytes), c.bytes) << c.label;
    }
  }
}

TEST(BaseName, ThePartAfterTheLastSlash) {
  EXPECT_EQ(BaseName("a/b/c.png"), "c.png");
  EXPECT_EQ(BaseName("c.png"), "c.png");
  EXPECT_EQ(BaseName("a//c.png"), "c.png");
  EXPECT_EQ(BaseName("dir/"), "");
  EXPECT_EQ(BaseName("back\\slash.png"), "back\\slash.png");
}

}  // namespace
}  // namespace ovix::test
