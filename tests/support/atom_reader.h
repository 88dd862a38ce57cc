#pragma once
// A reader of QuickTime files for the tests only. It knows nothing but the
// size/type framing of atoms and which atom types hold other atoms, so that
// the tests can look at what the writer produced without trusting it.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::test {

struct AtomNode {
  std::string type;          // four characters
  std::uint64_t offset = 0;  // of the size field, from the start of the file
  std::uint64_t size = 0;    // header included; an 'mdat' size of 0 is resolved to the end
  std::uint32_t sizeField = 0;  // the size as stored
  std::vector<AtomNode> children;

  std::uint64_t bodyOffset() const { return offset + 8; }
  std::uint64_t end() const { return offset + size; }
};

/// One sample of a track: where it lies in the file and how long it is.
struct SampleRange {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

class AtomReader {
 public:
  /// Parses `file` (the whole file's bytes). Framing problems (an atom that
  /// runs past its parent, a size below 8) are collected in problems().
  explicit AtomReader(std::string file);

  const std::string& file() const { return m_file; }
  /// The top-level atoms, in file order.
  const std::vector<AtomNode>& top() const { return m_top; }
  const std::vector<std::string>& problems() const { return m_problems; }

  /// The atom at `path`, such as "moov/trak[3]/mdia/minf/stbl/stco"; [n]
  /// counts atoms of that type among their siblings from 1. Null if absent.
  const AtomNode* Find(const std::string& path) const;
  /// Like Find, but a missing atom is a test failure; returns a node of
  /// type "????" then, so that callers can go on.
  const AtomNode& Get(const std::string& path) const;

  std::uint8_t U8(std::uint64_t offset) const;
  std::uint16_t U16(std::uint64_t offset) const;
  std::uint32_t U32(std::uint64_t offset) const;
  std::string Bytes(std::uint64_t offset, std::uint64_t count) const;

  /// The samples of track `track` (counted from 1), from its 'stsz', 'stsc'
  /// (one entry) and 'stco', in sample order.
  std::vector<SampleRange> Samples(int track) const;

  /// Checks the file's invariants and returns what is wrong, empty if nothing:
  /// every container is exactly its header plus its children; 'moov' comes
  /// first and 'mdat' last; the samples of all tracks, taken in chunk-offset
  /// order, fill the media data back to back from its first payload byte, and
  /// nothing follows the last one.
  std::vector<std::string> CheckInvariants() const;

 private:
  void Parse(std::uint64_t begin, std::uint64_t end, std::vector<AtomNode>* out, int depth);

  std::string m_file;
  std::vector<AtomNode> m_top;
  std::vector<std::string> m_problems;
};

/// Bytes written out for a table row: two-digit hex bytes and 'quoted'
/// four-character codes, separated by blanks, e.g. "00 00 07 AD 'moov'".
std::string ExpectedBytes(const std::string& layout);

/// `bytes` as blank-separated hex, for failure messages.
std::string Hex(const std::string& bytes);

}  // namespace ovix::test
