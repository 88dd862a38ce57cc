#include "movie/atom.h"

#include <gtest/gtest.h>

namespace ovix {
namespace {

TEST(Atom, ContainerSizeIsHeaderPlusChildren) {
  const Atom leaf = Atom::Leaf("abcd", Bytes(5, 7));
  const Atom box = Atom::Container("wxyz", {leaf, leaf});
  EXPECT_EQ(leaf.Size(), 13u);
  EXPECT_EQ(box.Size(), 8u + 26u);
  Bytes out;
  box.AppendTo(out);
  ASSERT_EQ(out.size(), 34u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
            (Bytes{0, 0, 0, 34, 'w', 'x', 'y', 'z', 0, 0, 0, 13, 'a', 'b', 'c', 'd'}));
}

}  // namespace
}  // namespace ovix
