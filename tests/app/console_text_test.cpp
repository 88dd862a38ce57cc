#include "app/console_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>


namespace ovix::test {
namespace {

struct RowsText {
  const char* text;
  std::int32_t value;
};

// The C runtime's decimal conversion: blanks, a sign, digits to the first
// other character; no digits give 0; out of range saturates.
const RowsText kRows[] = {
    {"3", 3},           {" 3", 3},          {"\t\n 3", 3},      {"3x", 3},
    {"+3", 3},          {"-2", -2},         {"0003", 3},        {"3 4", 3},
    {"0", 0},           {"-0", 0},          {"abc", 0},         {"", 0},
    {"x3", 0},          {"- 3", 0},         {"+", 0},           {"--3", 0},
    {"2147483647", INT_MAX},                {"2147483648", INT_MAX},
    {"99999999999999999999999", INT_MAX},   {"-2147483648", INT_MIN},
    {"-2147483649", INT_MIN},               {"-99999999999999999999", INT_MIN},
};

TEST(ParseRows, ReadsLikeTheCRuntime) {
  for (const RowsText& c : kRows) EXPECT_EQ(ParseRows(c.text), c.value) << "[" << c.text << "]";
}

TEST(WaitForEnter, ReadsOneLineOrToTheEnd) {
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fputs("first line\nsecond", in);
  std::rewind(in);
  const int fd = fileno(in);
  WaitForEnter(fd);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 11) << "read past the line feed";
  WaitForEnter(fd);  // no line feed left: returns at the end
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 17);
  WaitForEnter(fd);  // already at the end: returns at once
  std::fclose(in);
}

}  // namespace
}  // namespace ovix::test
