#pragma once
// A QT atom container read into a tree: the 12-byte container header (ten
// reserved bytes and a lock count), then QT atoms with their 20-byte headers
// (size, type, atom ID, reserved, child count, reserved). Atoms are walked by
// their sizes, and the QuickTime VR parents ('sean', 'vrnp', 'vrni', 'imgp',
// 'hspa') are entered whatever their child count says; a count that disagrees
// with what an atom holds is a note, since real writers leave such counts (an
// 'imgp' that announces one child and holds none).

#include <cstdint>
#include <string>
#include <vector>

#include "movie/byte_reader.h"
#include "movie/finding.h"

namespace ovix {

struct QtAtomNode {
  FourCC type{"\0\0\0\0"};
  std::uint32_t id = 0;
  std::uint16_t childCount = 0;  // as stored
  std::uint64_t offset = 0;      // in the file
  std::uint32_t size = 0;
  std::size_t dataBegin = 0;  // of the data after the header, within the container's bytes
  std::size_t dataSize = 0;
  std::string path;
  std::vector<QtAtomNode> children;

  /// The first atom of `type` at or below this one, or null.
  const QtAtomNode* Find(FourCC type) const;
};

struct QtAtomTree {
  Bytes bytes;               // the container, header included
  std::uint64_t offset = 0;  // of the container in the file
  std::string path;          // of the container: ".../stsd/qtvr", "moov/trak[2]/sample[1]"
  std::uint16_t lockCount = 0;
  std::vector<QtAtomNode> roots;

  const QtAtomNode* Find(FourCC type) const;
  ByteReader Data(const QtAtomNode& atom) const {
    return ByteReader(bytes.data() + atom.dataBegin, atom.dataSize);
  }
};

/// Reads `bytes`, which lie at `offset` in the file, as a QT atom container
/// named `path` in findings.
QtAtomTree ReadQtAtomTree(Bytes bytes, std::uint64_t offset, std::string path, Findings* findings);

}  // namespace ovix
