/*
 * Reads a movie file's atoms into a tree and looks them up again by path. A walk handles one
 * parent at a time: it collects the siblings from their headers, then gives them paths and reports
 * what it found, and only then enters the containers among them. Each child range comes from its
 * parent's size, already cut to fit, so damage stays inside the parent where it occurs. Bodies are
 * not loaded during the walk; ReadAtomBody fetches one later from the offsets kept in the tree.
 */
#include "movie/atom_tree.h"

#include <algorithm>
#include <map>

#include "movie/atom_records.h"
#include "movie/byte_reader.h"
#include "text/plural.h"

namespace ovix {

namespace {

// 256 MiB (268,435,456 bytes); a body of exactly this size is still read.
constexpr std::uint64_t kMaxBodyRead = 256u << 20;

// Atoms that begin a QuickTime or MP4 file.
bool IsTopLevelAtom(FourCC type) {
  static const FourCC kTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                  "pnot", "uuid", "junk", "PICT", "moof", "sidx"};
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](FourCC t) { return t == type; });
}

// CodeName gives hex for unprintable bytes, so it equals the raw code only when the code is
// printable.
bool Printable(FourCC type) { return CodeName(type) == type.str(); }

// One Walker serves the whole recursion, so atomCount and stopped apply to the file, not to one
// parent.
struct Walker {
  const ByteSource& source;
  Findings& findings;
  std::size_t atomCount = 0;
  bool stopped = false;

  // Reads the atoms of [begin, end) as the children of `parentPath`, then
  // enters those that hold atoms.
  void Walk(std::uint64_t begin, std::uint64_t end, const std::string& parentPath,
            FourCC parentType, int depth, std::vector<FileAtom>* out) {
    // What is found waits until all siblings are known: an atom's path
    // counts the siblings of its type ("trak[2]") only when there are several.
    struct Deferred {
      // An index, not a pointer: `out` still grows while findings are collected, and growth may
      // move its atoms.
      std::size_t atom;
      bool problem;
      std::string message;
    };
    std::vector<Deferred> deferred;
    const bool top = parentPath.empty();
    std::uint64_t pos = begin;
    std::string err;
    Bytes head;
    while (pos < end && !stopped) {
      const std::uint64_t left = end - pos;
      if (left < 8) {
        Bytes rest;
        const bool zeros =
            source.Read(pos, left, &rest, &err) &&
            std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
        const std::string where = top ? std::string("the file") : parentPath;
        if (!zeros)
          findings.Problem(where, pos,
                           Plural(left, "byte", "bytes") + " after the last atom " +
                               (left == 1 ? "is" : "are") + " too few for an atom header");
        else if (!(parentType == FourCC("udta")))  // user data may end with a zero terminator
          findings.Note(where, pos,
                        Plural(left, "zero byte", "zero bytes") + " after the last atom");
        break;
      }
      // 16 bytes cover the longer header form; near the end of the parent only what is left is
      // requested.
      if (!source.Read(pos, std::min<std::uint64_t>(16, left), &head, &err)) {
        findings.Problem(top ? "the file" : parentPath, pos, err);
        break;
      }
      ByteReader r(head);
      FileAtomHeader header;
      ReadFields(r, &header);
      FileAtom atom;
      atom.offset = pos;
      atom.sizeField = header.size;
      atom.type = header.type;
      // The count is checked before the atom is stored, so the one over the limit is dropped.
      // `stopped` also keeps the callers further up from entering their remaining containers.
      if (++atomCount > kMaxAtoms) {
        findings.Problem(top ? "the file" : parentPath, pos,
                         "more than " + std::to_string(kMaxAtoms) + " atoms; the rest is not read");
        stopped = true;
        break;
      }
      // Only the very first atom of the file is tested. The tree then stays empty and no finding
      // is made, instead of random bytes being reported as damage.
      if (top && out->empty() && !Printable(atom.type)) break;  // not an atom at all
      const std::size_t index = out->size();
      bool last = false;
      if (atom.sizeField == FileAtomHeader::kLargeAtomSize) {
        if (left < 16) {
          out->push_back(atom);
          out->back().size = left;
          deferred.push_back({index, true,
                              "a 64-bit size needs a 16-byte header, but only " +
                                  std::to_string(left) + " bytes remain"});
          break;
        }
        // Zero has no special meaning here: a 64-bit size of 0 fails the header check below.
        atom.sizeField = header.largeSize;
        atom.headerSize = 16;
        atom.size = atom.sizeField;
      } else if (atom.sizeField == 0) {
        atom.size = left;
        deferred.push_back({index, false,
                            std::string("size 0: the atom runs to the end of ") +
                                (top ? "the file" : "its parent") + " (" + std::to_string(left) +
                                " bytes)"});
      } else {
        atom.size = atom.sizeField;
      }
      // Such a size could not carry `pos` past the header, so the siblings end here. The stored
      // size is raised to the header's, which keeps BodySize() at 0 instead of wrapping below
      // zero.
      if (atom.size < atom.headerSize) {
        out->push_back(atom);
        out->back().size = std::min<std::uint64_t>(atom.headerSize, left);
        deferred.push_back({index, true,
                            "size " + std::to_string(atom.size) + " is below the " +
                                std::to_string(atom.headerSize) + "-byte header"});
        break;
      }
      // Comparing with `left` avoids computing pos + size, which a huge 64-bit size could
      // overflow. With 100 bytes left and a stored size of 500, size becomes 100 while sizeField
      // keeps 500. A container cut this way is still entered, within those 100 bytes.
      if (atom.size > left) {
        deferred.push_back(
            {index, true,
             "size " + std::to_string(atom.size) + " runs past the end of " +
                 (top ? std::string("the file: the file is cut short, ") + std::to_string(left) +
                            " of its bytes are there"
                      : "its parent " + PrintableCode(parentType) + ", which holds " +
                            std::to_string(left) + " more bytes")});
        atom.size = left;
        last = true;
      }
      atom.container = IsContainerAtom(atom.type);
      out->push_back(atom);
      pos += atom.size;
      if (last) break;
    }

    // Paths, now that the siblings are known.
    std::map<std::string, int> total, seen;
    // The totals must be complete before any name is built: two trak atoms become trak[1] and
    // trak[2], a single one stays trak.
    for (const FileAtom& a : *out) ++total[a.type.str()];
    for (FileAtom& a : *out) {
      const std::string t = a.type.str();
      std::string name = CodeName(a.type);
      if (total[t] > 1) name += "[" + std::to_string(++seen[t]) + "]";
      a.path = top ? name : parentPath + "/" + name;
    }
    for (const Deferred& d : deferred) {
      const FileAtom& a = (*out)[d.atom];
      if (d.problem)
        findings.Problem(a.path, a.offset, d.message);
      else
        findings.Note(a.path, a.offset, d.message);
    }

    // Children come last because their paths extend a.path, and because `out` no longer grows, so
    // &a.children stays valid during the recursion.
    for (FileAtom& a : *out) {
      if (!a.container || stopped) continue;
      // The top level has depth 0, so atoms exist at depths 0 to 23. A container at depth 23 is
      // kept without children, which bounds the recursion.
      if (depth + 1 >= kMaxAtomDepth) {
        findings.Problem(
            a.path, a.offset,
            "atoms nested deeper than " + std::to_string(kMaxAtomDepth) + " levels are not read");
        continue;
      }
      Walk(a.BodyOffset(), a.End(), a.path, a.type, depth + 1, &a.children);
    }
  }
};

}  // namespace

// The type alone decides this; the walk never inspects a body to guess whether it holds atoms.
bool IsContainerAtom(FourCC type) {
  static const FourCC kTypes[] = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "udta", "edts",
                                  "tref", "gmhd", "clip", "matt", "mvex", "moof", "traf"};
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](FourCC t) { return t == type; });
}

// `nth` drops only on a type match, so 0 finds nothing. The pointer refers into `children` and
// lasts only while that vector is unchanged.
const FileAtom* FileAtom::Child(FourCC childType, int nth) const {
  for (const FileAtom& c : children)
    if (c.type == childType && --nth == 0) return &c;
  return nullptr;
}

std::vector<const FileAtom*> FileAtom::Children(FourCC childType) const {
  std::vector<const FileAtom*> found;
  for (const FileAtom& c : children)
    if (c.type == childType) found.push_back(&c);
  return found;
}

// Descends one level per path part: "moov/trak[2]" takes the first moov, then the second trak
// among its children. A part without an index means the first of its type.
const FileAtom* AtomTree::Find(const std::string& path) const {
  const std::vector<FileAtom>* level = &top;
  const FileAtom* found = nullptr;
  std::size_t start = 0;
  // `<=` lets an empty path or a trailing slash yield one empty part, which fails the length check
  // and returns null.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    int nth = 1;
    if (const std::size_t bracket = name.find('['); bracket != std::string::npos) {
      // atoi gives 0 for text that is not a number, and 0 matches no atom.
      nth = std::atoi(name.c_str() + bracket + 1);
      name.resize(bracket);
    }
    if (name.size() != 4) return nullptr;
    found = nullptr;
    for (const FileAtom& a : *level)
      if (a.type.str() == name && --nth == 0) {
        found = &a;
        break;
      }
    if (!found) return nullptr;
    level = &found->children;
    start = slash + 1;
  }
  return found;
}

AtomTree ReadAtomTree(const ByteSource& source, Findings* findings) {
  AtomTree tree;
  Walker walker{source, *findings};
  walker.Walk(0, source.Size(), "", FourCC("\0\0\0\0"), 0, &tree.top);
  // One known type anywhere at the top level is enough; it need not be the first atom.
  tree.quickTime = std::any_of(tree.top.begin(), tree.top.end(),
                               [](const FileAtom& a) { return IsTopLevelAtom(a.type); });
  return tree;
}

bool ReadAtomBody(const ByteSource& source, const FileAtom& atom, Bytes* body, std::string* err) {
  // Checked before the read, so an oversized body is refused without asking the source for it.
  if (atom.BodySize() > kMaxBodyRead) {
    *err = "the atom's " + std::to_string(atom.BodySize()) +
           " bytes are more than a reader takes whole";
    return false;
  }
  return source.Read(atom.BodyOffset(), atom.BodySize(), body, err);
}

bool ReadAtomBody(const ByteSource& source, const FileAtom& atom, Bytes* body, Findings* findings) {
  std::string err;
  if (ReadAtomBody(source, atom, body, &err)) return true;
  findings->Problem(atom.path, atom.offset, err);
  return false;
}

}  // namespace ovix
