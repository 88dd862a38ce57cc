#pragma once
// The file atoms of a movie as a tree with offsets, read by their size and
// type fields. Damage is reported, never followed: a size below the header, or
// past the end of the parent or the file, is a problem naming the atom path and
// offset; the atom is cut to the bytes its parent has and the walk of that
// parent ends there. Size 0 runs to the end of the parent; size 1 brings a
// 64-bit size. An atom of an unknown type is kept and not entered.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/byte_writer.h"
#include "movie/finding.h"
#include "movie/movie_file.h"

namespace ovix {

struct FileAtom {
  FourCC type{"\0\0\0\0"};
  std::uint64_t offset = 0;      // of the size field, from the start of the file
  std::uint64_t size = 0;        // header included, as far as the parent holds it
  std::uint64_t sizeField = 0;   // as stored: 0 (to the end), or the 32- or 64-bit size
  std::uint32_t headerSize = 8;  // 16 with a 64-bit size
  bool container = false;
  std::string path;  // "moov/trak[2]/mdia"; [n] counts siblings of the type from 1
  std::vector<FileAtom> children;

  std::uint64_t BodyOffset() const { return offset + headerSize; }
  std::uint64_t BodySize() const { return size - headerSize; }
  std::uint64_t End() const { return offset + size; }

  /// The `nth` (from 1) child of type `type`, or null.
  const FileAtom* Child(FourCC type, int nth = 1) const;
  std::vector<const FileAtom*> Children(FourCC type) const;
};

struct AtomTree {
  std::vector<FileAtom> top;
  /// False when the bytes do not begin like a QuickTime file at all.
  bool quickTime = false;

  /// The atom at `path`, such as "moov/trak[3]/mdia/minf/stbl/stco", or null.
  const FileAtom* Find(const std::string& path) const;
};

/// Bounds that keep a hostile file's walk small.
constexpr int kMaxAtomDepth = 24;
constexpr std::size_t kMaxAtoms = 200000;

/// Whether atoms of `type` hold other atoms.
bool IsContainerAtom(FourCC type);

/// Walks the atoms of `source`. Problems and notes go to `findings`.
AtomTree ReadAtomTree(const ByteSource& source, Findings* findings);

/// The body of `atom`. False with a message when it cannot be read, or when it
/// is larger than a reader takes whole.
bool ReadAtomBody(const ByteSource& source, const FileAtom& atom, Bytes* body, std::string* err);
/// The same, with a problem naming the atom in `findings` when it cannot be read.
bool ReadAtomBody(const ByteSource& source, const FileAtom& atom, Bytes* body, Findings* findings);

}  // namespace ovix
