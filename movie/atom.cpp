/*
 * Builds trees of atoms in memory and writes them out as bytes, with sizes computed from the
 * content. The static factories set up each node as a leaf or a parent; AppendTo then writes a
 * header holding Size(), followed by the body or the children in order. Both kinds of atom compare
 * the bytes written with that size afterwards.
 */
#include "movie/atom.h"

#include <utility>

#include "movie/atom_records.h"
#include "movie/invariant.h"

namespace ovix {

namespace {
constexpr std::uint32_t kQtAtomId = 1;  // every QT atom of the movie has ID 1
}  // namespace

Atom::Atom(FourCC type, Bytes body, std::vector<Atom> children, bool container)
    : m_type(type),
      m_body(std::move(body)),
      m_children(std::move(children)),
      m_container(container) {}

Atom Atom::Leaf(FourCC type, Bytes body) { return Atom(type, std::move(body), {}, false); }

Atom Atom::Container(FourCC type, std::vector<Atom> children) {
  return Atom(type, {}, std::move(children), true);
}

std::uint64_t Atom::Size() const {
  // Counts the header up to the end of the type, 8 bytes, so a leaf with a 100-byte body measures
  // 108 and a container of two such leaves 224.
  std::uint64_t size = FieldEnd(FileAtomHeader{}, "type");
  if (!m_container) return size + m_body.size();
  for (const Atom& child : m_children) size += child.Size();
  return size;
}

void Atom::AppendTo(Bytes& out) const {
  const std::size_t start = out.size();
  const std::uint64_t size = Size();
  // Must come before the cast below, which would silently cut off the high bits.
  CheckInvariant(size <= UINT32_MAX, "an atom is larger than its 32-bit size field");
  const Bytes header = WriteFields(FileAtomHeader{static_cast<std::uint32_t>(size), m_type, 0});
  out.insert(out.end(), header.begin(), header.end());
  if (m_container) {
    for (const Atom& child : m_children) child.AppendTo(out);
  } else {
    out.insert(out.end(), m_body.begin(), m_body.end());
  }
  CheckInvariant(out.size() - start == size, "an atom wrote other than its size");
}

QtAtom::QtAtom(FourCC type, Bytes data, std::vector<QtAtom> children, std::uint16_t childCount)
    : m_type(type),
      m_data(std::move(data)),
      m_children(std::move(children)),
      m_childCount(childCount) {}

QtAtom QtAtom::Leaf(FourCC type, Bytes data) { return QtAtom(type, std::move(data), {}, 0); }

QtAtom QtAtom::Parent(FourCC type, std::vector<QtAtom> children) {
  // The header's count field has 16 bits, so a parent may hold at most 65,535 children.
  const auto count = static_cast<std::uint16_t>(children.size());
  return QtAtom(type, {}, std::move(children), count);
}

QtAtom QtAtom::Announcing(FourCC type, std::uint16_t declaredChildCount) {
  return QtAtom(type, {}, {}, declaredChildCount);
}

std::uint32_t QtAtom::Size() const {
  std::uint32_t size = static_cast<std::uint32_t>(RecordSize<QtAtomHeader>() + m_data.size());
  for (const QtAtom& child : m_children) size += child.Size();
  return size;
}

void QtAtom::AppendTo(ByteWriter& out) const {
  const std::size_t start = out.bytes().size();
  // Writes the stored count, not the number of children held: an atom from Announcing with a count
  // of 3 is 20 bytes long and still says 3.
  out.Append(WriteFields(QtAtomHeader{Size(), m_type, kQtAtomId, m_childCount}));
  out.Append(m_data);
  for (const QtAtom& child : m_children) child.AppendTo(out);
  CheckInvariant(out.bytes().size() - start == Size(), "a QT atom wrote other than its size");
}

Bytes QtAtomContainer(const QtAtom& root) {
  ByteWriter out;
  // The root's size does not include this 12-byte header: a root leaf with 8 data bytes measures
  // 28, the whole container 40.
  out.Append(WriteFields(QtAtomContainerHeader{}));
  root.AppendTo(out);
  return out.Take();
}

}  // namespace ovix
