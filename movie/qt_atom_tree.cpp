/*
 * Turns the bytes of a QT atom container into a tree of nodes that can be searched by type.
 * ReadQtAtomTree checks the container header, then a Walker steps through sibling atoms by their
 * sizes and recurses into those that hold children. Damage becomes a finding and ends the level
 * where it lies, so the tree keeps what was read before it.
 */
#include "movie/qt_atom_tree.h"

#include <map>

#include "movie/atom_records.h"
#include "text/plural.h"

namespace ovix {

namespace {

const std::size_t kContainerHeader = RecordSize<QtAtomContainerHeader>();
const std::size_t kAtomHeader = RecordSize<QtAtomHeader>();
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxAtoms = 10000;

// QT atoms of QuickTime VR that hold other atoms, whatever their child count says.
bool IsParentAtom(FourCC type) {
  static const FourCC kTypes[] = {"sean", "vrnp", "vrni", "imgp", "hspa"};
  for (FourCC t : kTypes)
    if (t == type) return true;
  return false;
}

struct Walker {
  QtAtomTree& tree;
  Findings& findings;
  // Shared by all levels: once it passes kMaxAtoms, each enclosing level still keeps its current
  // atom but stops at its next one.
  std::size_t count = 0;

  void Walk(std::size_t begin, std::size_t end, const std::string& parentPath, int depth,
            std::vector<QtAtomNode>* out) {
    std::size_t pos = begin;
    std::map<std::string, int> seen;
    // The subtraction is unsigned and relies on pos never passing end, which the clamped size
    // below ensures.
    while (end - pos >= kAtomHeader) {
      ByteReader r(tree.bytes.data() + pos, end - pos);
      QtAtomHeader header;
      ReadFields(r, &header);
      QtAtomNode atom;
      // Positions count from the container's first byte, header included: in a container at 1000,
      // the first atom has pos 12 and file offset 1012.
      atom.offset = tree.offset + pos;
      atom.size = header.size;
      atom.type = header.type;
      atom.id = header.atomId;
      atom.childCount = header.childCount;
      atom.path = parentPath + "/" + CodeName(atom.type);
      // Numbered per type among siblings: the first 'obji' has no index, the second gets "[2]".
      if (++seen[atom.type.str()] > 1)
        atom.path += "[" + std::to_string(seen[atom.type.str()]) + "]";
      if (++count > kMaxAtoms) {
        findings.Problem(atom.path, atom.offset,
                         "more QT atoms than a reader takes; the rest is not read");
        return;
      }
      // A smaller size would wrap dataSize around, and a size of 0 would never move pos on.
      if (atom.size < kAtomHeader) {
        findings.Problem(
            atom.path, atom.offset,
            "QT atom size " + std::to_string(atom.size) + " is below its 20-byte header");
        return;
      }
      bool last = false;
      if (atom.size > end - pos) {
        findings.Problem(atom.path, atom.offset,
                         "QT atom size " + std::to_string(atom.size) +
                             " runs past the end of its parent, which holds " +
                             std::to_string(end - pos) + " more bytes");
        // Still at least a header long, by the loop condition: a size of 100 with 60 bytes left
        // becomes 60, of which 40 are data.
        atom.size = static_cast<std::uint32_t>(end - pos);
        last = true;
      }
      atom.dataBegin = pos + kAtomHeader;
      atom.dataSize = atom.size - kAtomHeader;
      if (atom.childCount > 0 || (IsParentAtom(atom.type) && atom.dataSize > 0)) {
        // Roots are at depth 0, so an atom at depth 15 that would be entered is dropped, together
        // with the siblings after it.
        if (depth + 1 >= kMaxDepth) {
          findings.Problem(atom.path, atom.offset,
                           "QT atoms nested too deep; the rest is not read");
          return;
        }
        Walk(atom.dataBegin, atom.dataBegin + atom.dataSize, atom.path, depth + 1, &atom.children);
        if (atom.children.size() != atom.childCount)
          findings.Note(atom.path, atom.offset,
                        "announces " + std::to_string(atom.childCount) + " child" +
                            (atom.childCount == 1 ? "" : "ren") + " and holds " +
                            std::to_string(atom.children.size()));
      }
      out->push_back(std::move(atom));
      // The atom has been moved from, so its size comes from the stored node.
      pos += out->back().size;
      if (last) return;
    }
    if (pos < end)
      findings.Note(parentPath, tree.offset + pos,
                    std::to_string(end - pos) +
                        " bytes after the last QT atom are too few for a QT atom header");
  }
};

const QtAtomNode* FindIn(const std::vector<QtAtomNode>& atoms, FourCC type) {
  for (const QtAtomNode& a : atoms) {
    if (a.type == type) return &a;
    // Descendants come before the next sibling, so a nested match in the first atom wins over a
    // later root.
    if (const QtAtomNode* found = FindIn(a.children, type)) return found;
  }
  return nullptr;
}

}  // namespace

const QtAtomNode* QtAtomNode::Find(FourCC wanted) const {
  if (type == wanted) return this;
  return FindIn(children, wanted);
}

const QtAtomNode* QtAtomTree::Find(FourCC type) const { return FindIn(roots, type); }

QtAtomTree ReadQtAtomTree(Bytes bytes, std::uint64_t offset, std::string path, Findings* findings) {
  QtAtomTree tree;
  tree.bytes = std::move(bytes);
  tree.offset = offset;
  tree.path = std::move(path);
  if (tree.bytes.size() < kContainerHeader) {
    findings->Problem(tree.path, offset,
                      "a QT atom container needs a 12-byte header, but holds " +
                          Plural(tree.bytes.size(), "byte", "bytes"));
    // Without roots, every Find on this tree returns null.
    return tree;
  }
  ByteReader r(tree.bytes);
  QtAtomContainerHeader header;
  ReadFields(r, &header);
  tree.lockCount = header.lockCount;
  if (tree.lockCount != 0)
    findings->Note(tree.path, offset + 10,
                   "QT atom container lock count " + std::to_string(tree.lockCount) + ", not 0");
  Walker walker{tree, *findings};
  walker.Walk(kContainerHeader, tree.bytes.size(), tree.path, 0, &tree.roots);
  return tree;
}

}  // namespace ovix
