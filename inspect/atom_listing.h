#pragma once
// The whole atom tree of a movie as a listing: every file atom with its offset
// and sizes, the fields of the atoms the reader knows, and the QT atom
// containers of the QuickTime VR tracks expanded with atom IDs and child
// counts. Rendered as an indented text tree or as JSON.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/atom_fields.h"
#include "movie/movie_reader.h"

namespace ovix {

struct ListingNode {
  enum class Kind { FileAtom, QtAtomContainer, QtAtom };
  Kind kind = Kind::FileAtom;
  std::string type;  // four characters, or hex when they are not printable
  std::string path;  // of a QT atom container, as findings name it: "moov/trak[2]/sample[1]"
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t headerSize = 0;
  std::uint32_t atomId = 0;      // QT atoms
  std::uint16_t childCount = 0;  // QT atoms, as stored
  AtomFields fields;
  std::string error;  // why the body of an atom whose fields are known could not be read
  std::vector<ListingNode> children;
};

/// Rows of a table that a listing shows; the rest are counted.
constexpr std::size_t kListedTableRows = 10;

/// The listing of `movie`, read from `source`.
std::vector<ListingNode> ListAtoms(const MovieReading& movie, const ByteSource& source);

/// The listing as an indented tree: "[moov] size=8+13485 offset=0", then one
/// "field = value" line each. An atom whose body cannot be read says why on
/// its line: "[mvhd] size=8+100 offset=8 error: ...".
std::string FormatAtomTree(const std::vector<ListingNode>& nodes);

}  // namespace ovix
