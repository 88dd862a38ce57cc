#pragma once
// The two kinds of node the movie is made of.
//
// `Atom` is a QuickTime file atom: a 32-bit size, a four-character type, then
// either a body of bytes (a leaf) or child atoms (a container). Its size is
// never typed in: a leaf measures its body, a container adds up its children.
//
// `QtAtom` is an atom inside a QT atom container (the 'qtvr' sample
// description and the two QTVR samples): a 20-byte header of size, type, atom
// ID, reserved, child count and reserved, then data or children.

#include <cstdint>
#include <vector>

#include "movie/byte_writer.h"

namespace ovix {

class Atom {
 public:
  static Atom Leaf(FourCC type, Bytes body);
  static Atom Container(FourCC type, std::vector<Atom> children);

  FourCC type() const { return m_type; }
  /// Header included. 64 bits wide so that an oversized tree is caught, not wrapped.
  std::uint64_t Size() const;
  const std::vector<Atom>& children() const { return m_children; }

  /// Appends the atom, header first, children in order.
  void AppendTo(Bytes& out) const;

 private:
  Atom(FourCC type, Bytes body, std::vector<Atom> children, bool container);

  FourCC m_type;
  Bytes m_body;
  std::vector<Atom> m_children;
  bool m_container;
};

class QtAtom {
 public:
  static QtAtom Leaf(FourCC type, Bytes data);
  static QtAtom Parent(FourCC type, std::vector<QtAtom> children);
  /// A bare 20-byte header that announces children it does not carry
  /// (QuickTime VR writers emit the imaging parent 'imgp' this way).
  static QtAtom Announcing(FourCC type, std::uint16_t declaredChildCount);

  std::uint32_t Size() const;
  void AppendTo(ByteWriter& out) const;

 private:
  QtAtom(FourCC type, Bytes data, std::vector<QtAtom> children, std::uint16_t childCount);

  FourCC m_type;
  Bytes m_data;
  std::vector<QtAtom> m_children;
  std::uint16_t m_childCount;
};

/// A QT atom container: the 12-byte container header (ten reserved bytes and a
/// lock count, all zero) followed by the root atom.
Bytes QtAtomContainer(const QtAtom& root);

}  // namespace ovix
