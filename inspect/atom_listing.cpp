/*
 * Builds a tree of ListingNode from a movie that has already been read, then prints such a tree as
 * indented text. ListAtoms descends through the file atoms, decodes the fields of known ones from
 * bodies read through the source, and hangs each QT atom container under the deepest file atom
 * whose body holds its offset. Format works from the finished nodes alone, so printing needs
 * neither the movie nor the source.
 */
#include "inspect/atom_listing.h"

#include <sstream>

#include "text/printable_text.h"

namespace ovix {

namespace {

ListingNode QtNode(const QtAtomTree& tree, const QtAtomNode& atom) {
  ListingNode n;
  n.kind = ListingNode::Kind::QtAtom;
  n.type = CodeName(atom.type);
  n.offset = atom.offset;
  n.size = atom.size;
  n.headerSize = RecordSize<QtAtomHeader>();
  n.atomId = atom.id;
  n.childCount = atom.childCount;
  // Whether an atom is a leaf goes by the children parsed, not by the stored count; a parent's
  // content appears as its child nodes instead.
  if (atom.children.empty()) n.fields = DecodeQtAtom(atom.type, tree.Data(atom));
  for (const QtAtomNode& child : atom.children) n.children.push_back(QtNode(tree, child));
  return n;
}

ListingNode ContainerNode(const QtAtomTree& tree) {
  ListingNode n;
  n.kind = ListingNode::Kind::QtAtomContainer;
  n.type = "QT atom container";
  n.path = tree.path;
  n.offset = tree.offset;
  n.size = tree.bytes.size();
  n.headerSize = RecordSize<QtAtomContainerHeader>();
  ListFields<QtAtomContainerHeader>(ByteReader(tree.bytes), &n.fields);
  for (const QtAtomNode& root : tree.roots) n.children.push_back(QtNode(tree, root));
  return n;
}

struct Lister {
  const MovieReading& movie;
  const ByteSource& source;

  ListingNode FileNode(const FileAtom& atom, FourCC parentType) {
    ListingNode n;
    n.type = CodeName(atom.type);
    n.offset = atom.offset;
    n.size = atom.size;
    n.headerSize = atom.headerSize;
    Bytes body;
    std::string err;
    if (KnowsFileAtom(atom.type, parentType)) {
      // A failed read costs only this atom's fields: the message goes into the node, and its
      // children are still listed.
      if (ReadAtomBody(source, atom, &body, &err))
        n.fields = DecodeFileAtom(atom.type, parentType, body, kListedTableRows);
      else
        n.error = err;
    }
    for (const FileAtom& child : atom.children) n.children.push_back(FileNode(child, atom.type));
    // The QT atom containers that lie in this atom: the QTVR sample
    // description in its 'stsd', the QTVR samples in the 'mdat'.
    for (const QtAtomTree& tree : movie.qtAtomContainers) {
      // The range is half open: with a body starting at 108 and an End of 150, offsets 108 to 149
      // belong here.
      if (tree.offset < atom.BodyOffset() || tree.offset >= atom.End()) continue;
      // Every enclosing atom passes the range test above, so without this check a container in a
      // nested atom would be listed again at each level.
      const bool inChild = [&] {
        for (const FileAtom& child : atom.children)
          if (tree.offset >= child.offset && tree.offset < child.End()) return true;
        return false;
      }();
      if (!inChild) n.children.push_back(ContainerNode(tree));
    }
    return n;
  }
};

// Sizes print as header plus body: a size of 13493 with a header of 8 gives "size=8+13485".
void Format(const ListingNode& n, int depth, std::ostringstream& s) {
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  if (n.kind == ListingNode::Kind::QtAtomContainer)
    s << indent << "{" << n.type << "} " << n.path << " size=" << n.headerSize << "+"
      << n.size - n.headerSize << " offset=" << n.offset << "\n";
  else
    s << indent << "[" << n.type << "] size=" << n.headerSize << "+" << n.size - n.headerSize
      << " offset=" << n.offset;
  if (n.kind == ListingNode::Kind::QtAtom)
    s << " id=" << n.atomId << " child_count=" << n.childCount;
  // The line of a file or QT atom is still open here, so the error lands on it before the newline.
  if (!n.error.empty()) s << " error: " << PrintableText(n.error);
  if (n.kind != ListingNode::Kind::QtAtomContainer) s << "\n";
  const std::string inner = indent + "  ";
  for (const AtomField& f : n.fields.fields)
    s << inner << f.name << " = " << PrintableText(f.value) << "\n";
  for (const AtomTable& t : n.fields.tables) {
    s << inner << t.name << " (";
    for (std::size_t c = 0; c < t.columns.size(); ++c) s << (c ? " " : "") << t.columns[c];
    s << "):\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      s << inner << "  [" << r + 1 << "]";
      for (std::int64_t v : t.rows[r]) s << " " << v;
      s << "\n";
    }
    // The total also counts rows that were not kept: 25 in total with 10 kept prints "... 15
    // more".
    if (t.total > t.rows.size()) s << inner << "  ... " << t.total - t.rows.size() << " more\n";
  }
  if (n.fields.truncated) s << inner << "(the atom ends before its fields do)\n";
  for (const ListingNode& child : n.children) Format(child, depth + 1, s);
}

}  // namespace

std::vector<ListingNode> ListAtoms(const MovieReading& movie, const ByteSource& source) {
  Lister lister{movie, source};
  std::vector<ListingNode> nodes;
  // Top-level atoms have no parent, so four zero bytes are passed as the parent type.
  for (const FileAtom& atom : movie.atoms.top)
    nodes.push_back(lister.FileNode(atom, FourCC("\0\0\0\0")));
  return nodes;
}

std::string FormatAtomTree(const std::vector<ListingNode>& nodes) {
  std::ostringstream s;
  for (const ListingNode& n : nodes) Format(n, 0, s);
  return s.str();
}

}  // namespace ovix
