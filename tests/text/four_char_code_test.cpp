/*
 * Runs one table of codes through both formatters, which differ only in the quotes around a fully
 * printable code; a single other byte turns all four into unquoted upper-case hex.
 */
#include "text/four_char_code.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix {
namespace {

TEST(FourCharCode, PrintableCodesAreShownAsTheyAreAnyOtherInHex) {
  struct Case {
    std::string code;
    const char* name;
    const char* quoted;
  };
  // The all-zero code needs its explicit length, or the string would be empty; "c" stands apart
  // from \x7F because it would be read as another hex digit.
  for (const Case& c : {
           Case{"jpeg", "jpeg", "'jpeg'"}, Case{"qt  ", "qt  ", "'qt  '"},  // spaces are printable
           Case{std::string("\x01\x02\x03\x04", 4), "0x01020304", "0x01020304"},
           Case{std::string("\0\0\0\0", 4), "0x00000000", "0x00000000"},
           Case{"\xFF\xFF\xFF\xFF", "0xFFFFFFFF", "0xFFFFFFFF"},
           Case{"\xA9nam", "0xA96E616D", "0xA96E616D"},  // Latin-1 user data: one byte not ASCII
           Case{"ab\x7F"
                "c",
                "0x61627F63", "0x61627F63"},  // DEL
       }) {
    EXPECT_EQ(FourCharCodeName(c.code), c.name);
    EXPECT_EQ(QuotedFourCharCode(c.code), c.quoted);
  }
}

}  // namespace
}  // namespace ovix
