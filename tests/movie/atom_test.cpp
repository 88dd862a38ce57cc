// ByteWriter, Atom and QtAtom: the bytes the movie's atoms are made of.

#include "movie/atom.h"

#include <gtest/gtest.h>

#include <string>

#include "movie/byte_writer.h"
#include "support/byte_layout.h"

namespace ovix::test {
namespace {

// Compares the bytes of ByteWriter, Atom and QtAtom with layouts spelled out in the tests. The
// writer comes first because the atoms' bodies and the QtAtom output are built with it. The atom
// tests then check that Size() agrees with the bytes AppendTo adds, since a parent's size field is
// the sum over its children.
std::string Str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// `write` is a plain function pointer, which the lambdas of the table can become because they
// capture nothing.
struct WriterCase {
  const char* label;
  Bytes (*write)();
  const char* expected;
};

const WriterCase kWriterCases[] = {
    {"U8", [] { return ByteWriter().U8(0xAB).Take(); }, "AB"},
    {"U16 is big-endian", [] { return ByteWriter().U16(0x0102).Take(); }, "01 02"},
    {"U24 is big-endian", [] { return ByteWriter().U24(0x0A0B0C).Take(); }, "0A 0B 0C"},
    {"U24 drops the top byte", [] { return ByteWriter().U24(0xFF000001).Take(); }, "00 00 01"},
    {"U32 is big-endian", [] { return ByteWriter().U32(0x000007AD).Take(); }, "00 00 07 AD"},
    {"U32 high bit", [] { return ByteWriter().U32(0x80000001).Take(); }, "80 00 00 01"},
    {"four-character code", [] { return ByteWriter().Code("mdat").Take(); }, "'mdat'"},
    {"zero code", [] { return ByteWriter().Code("\0\0\0\0").Take(); }, "00 00 00 00"},
    {"zero run", [] { return ByteWriter().Zeros(5).Take(); }, "00 00 00 00 00"},
    {"16.16 of 640", [] { return ByteWriter().Fixed16_16(640).Take(); }, "02 80 00 00"},
    {"16.16 of 65535", [] { return ByteWriter().Fixed16_16(65535).Take(); }, "FF FF 00 00"},
    {"float 270", [] { return ByteWriter().F32(270.0f).Take(); }, "43 87 00 00"},
    {"float -180", [] { return ByteWriter().F32(-180.0f).Take(); }, "C3 34 00 00"},
    {"float 1", [] { return ByteWriter().F32(1.0f).Take(); }, "3F 80 00 00"},
    {"counted Latin-1 string",
     [] { return ByteWriter().Counted("f\xFCr").Take(); }, "03 66 FC 72"},
    {"empty counted string", [] { return ByteWriter().Counted("").Take(); }, "00"},
    {"counted string padded to its field",
     [] { return ByteWriter().CountedPadded("ab", 6).Take(); }, "02 'ab' 00 00 00"},
    {"calls chain in order",
     [] { return ByteWriter().U8(1).U16(2).Code("abcd").U32(3).Take(); },
     "01 00 02 'abcd' 00 00 00 03"},
};

TEST(ByteWriter, WritesEveryFieldBigEndian) {
  for (const WriterCase& c : kWriterCases)
    EXPECT_EQ(Hex(Str(c.write())), Hex(ExpectedBytes(c.expected))) << c.label;
}

TEST(Atom, LeafIsHeaderAndBody) {
  const Atom leaf = Atom::Leaf("ctyp", ByteWriter().Code("qtvr").Take());
  // 8 bytes of header and 4 of body; the size field counts both, hence 0C.
  EXPECT_EQ(leaf.Size(), 12u);
  Bytes out;
  leaf.AppendTo(out);
  EXPECT_EQ(Hex(Str(out)), Hex(ExpectedBytes("00 00 00 0C 'ctyp' 'qtvr'")));
}

TEST(Atom, EmptyLeafAndEmptyContainerAreBareHeaders) {
  // A leaf without a body and a container without children must come out alike, as 8 bytes.
  for (const Atom& atom : {Atom::Leaf("free", {}), Atom::Container("udta", {})}) {
    Bytes out;
    atom.AppendTo(out);
    EXPECT_EQ(atom.Size(), 8u);
    EXPECT_EQ(out.size(), 8u);
  }
}

TEST(Atom, ContainerSizeComesFromItsChildren) {
  // 8 + 20 = 28 (1C) for the leaf and 8 more for its container, 36 (24).
  const Atom inner = Atom::Container("edts", {Atom::Leaf("elst", Bytes(20, 0x11))});
  const Atom outer =
      Atom::Container("trak", {Atom::Leaf("tkhd", Bytes(3, 0x22)), inner, Atom::Leaf("free", {})});
  EXPECT_EQ(inner.Size(), 36u);
  // 63 is the 3F in the expected bytes. `inner` is copied into the list, so its own size can still
  // be asked above.
  EXPECT_EQ(outer.Size(), 8u + 11u + 36u + 8u);
  Bytes out;
  outer.AppendTo(out);
  // The twenty body bytes of 'elst' are joined on as a string, which must come between the two
  // headers.
  const std::string expected = ExpectedBytes(
      "00 00 00 3F 'trak' "
      "00 00 00 0B 'tkhd' 22 22 22 "
      "00 00 00 24 'edts' 00 00 00 1C 'elst'") +
      std::string(20, '\x11') + ExpectedBytes("00 00 00 08 'free'");
  EXPECT_EQ(Hex(Str(out)), Hex(expected));
}

TEST(QtAtom, LeafHasTheTwentyByteHeader) {
  // 20 + 3 = 23, or 17 in hexadecimal. Unlike Atom, a QtAtom appends to a ByteWriter.
  const QtAtom leaf = QtAtom::Leaf("ndhd", Bytes{1, 2, 3});
  EXPECT_EQ(leaf.Size(), 23u);
  ByteWriter out;
  leaf.AppendTo(out);
  // size, type, atom ID 1, reserved, child count 0, reserved, data
  EXPECT_EQ(Hex(Str(out.bytes())),
            Hex(ExpectedBytes("00 00 00 17 'ndhd' 00 00 00 01 00 00 00 00 00 00 00 00 01 02 03")));
}

TEST(QtAtom, ParentCountsAndSumsItsChildren) {
  const QtAtom parent = QtAtom::Parent(
      "sean", {QtAtom::Leaf("aaaa", Bytes(4, 0)), QtAtom::Parent("bbbb", {QtAtom::Leaf("cccc", {})})});
  // The header, a leaf with 4 bytes of data, and a parent around an empty leaf: 84, or 54 in
  // hexadecimal.
  EXPECT_EQ(parent.Size(), 20u + 24u + 40u);
  ByteWriter out;
  parent.AppendTo(out);
  EXPECT_EQ(out.bytes().size(), parent.Size());
  // The first 20 bytes are the outer header, with a child count of 2 that leaves the grandchild
  // out. The nested parent follows the leaf, at 20 + 24 = 44.
  EXPECT_EQ(Hex(Str(out.bytes()).substr(0, 20)),
            Hex(ExpectedBytes("00 00 00 54 'sean' 00 00 00 01 00 00 00 02 00 00 00 00")));
  // The nested parent announces its one child.
  EXPECT_EQ(Hex(Str(out.bytes()).substr(44, 20)),
            Hex(ExpectedBytes("00 00 00 28 'bbbb' 00 00 00 01 00 00 00 01 00 00 00 00")));
}

TEST(QtAtom, AnnouncingAtomIsABareHeaderWithItsDeclaredCount) {
  // The count is given and not taken from children: the atom says 1, holds none, and its size
  // stays at the bare header.
  const QtAtom imgp = QtAtom::Announcing("imgp", 1);
  EXPECT_EQ(imgp.Size(), 20u);
  ByteWriter out;
  imgp.AppendTo(out);
  EXPECT_EQ(Hex(Str(out.bytes())),
            Hex(ExpectedBytes("00 00 00 14 'imgp' 00 00 00 01 00 00 00 01 00 00 00 00")));
}

TEST(QtAtom, ContainerStartsWithTwelveZeroBytes) {
  const Bytes container = QtAtomContainer(QtAtom::Leaf("abcd", {}));
  // 12 bytes of container header and one empty atom of 20.
  ASSERT_EQ(container.size(), 32u);
  EXPECT_EQ(Hex(Str(container)),
            Hex(ExpectedBytes("00 00 00 00 00 00 00 00 00 00 00 00 "
                              "00 00 00 14 'abcd' 00 00 00 01 00 00 00 00 00 00 00 00")));
}

}  // namespace
}  // namespace ovix::test
