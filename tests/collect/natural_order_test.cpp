#include "collect/natural_order.h"

#include <gtest/gtest.h>

namespace ovix::test {
namespace {

// Each pair is in natural order: first before second.
struct Pair {
  const char* first;
  const char* second;
};

const Pair kOrdered[] = {
    {"img2", "img10"},              // digit runs by value
    {"img9.png", "img10.png"},
    {"2", "10"},
    {"10", "100"},
    {"a.jpg", "b.jpg"},             // other bytes by byte value
    {"a01", "a1"},                  // equal values: byte order decides
    {"img007.png", "img7.png"},
    {"x", "x1"},                    // a prefix comes first
    {"a1b", "a1c"},
    {"a1b2", "a1b10"},              // every run counts, not only the first
    {"a-", "a5"},                   // a digit run against '-' (below '0')
    {"a5", "a_"},                   // ... and against '_' (above '9')
    {"A.png", "a.png"},             // upper case bytes come first
    {"z.png", "\xE9.png"},          // bytes above 7F compare unsigned
    {"f99999999999999999999", "f100000000000000000000"},  // runs longer than 64 bits
};

TEST(NaturalOrder, OrdersPairs) {
  for (const Pair& p : kOrdered) {
    EXPECT_TRUE(NaturalLess(p.first, p.second)) << p.first << " < " << p.second;
    EXPECT_FALSE(NaturalLess(p.second, p.first)) << p.second << " < " << p.first;
  }
}

TEST(NaturalOrder, NothingIsBeforeItself) {
  for (const Pair& p : kOrdered) {
    EXPECT_FALSE(NaturalLess(p.first, p.first)) << p.first;
    EXPECT_FALSE(NaturalLess(p.second, p.second)) << p.second;
  }
  EXPECT_FALSE(NaturalLess("", ""));
  EXPECT_TRUE(NaturalLess("", "a"));
}

}  // namespace
}  // namespace ovix::test
