/*
 * Parses a QuickTime file held in memory into a tree of atoms, then finds atoms by path, reads
 * big-endian numbers, locates samples and lists broken layout rules. The constructor does the
 * whole parse; framing errors are collected in m_problems instead of thrown, and CheckInvariants
 * starts its report from them. Find walks the finished tree, and Get, Samples and CheckInvariants
 * rely on it. Number reads all pass through U8, which throws past the end of the file.
 * ExpectedBytes and Hex turn readable text into bytes and back for comparisons.
 */
#include "support/atom_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace ovix::test {

namespace {

// The atom types of a QuickTime movie that hold other atoms rather than data.
const std::set<std::string> kContainerTypes = {"moov", "trak", "edts", "tref", "mdia",
                                               "minf", "dinf", "stbl", "gmhd", "udta"};

// Bounds the recursion in Parse. A container at this depth is still recorded, but without
// children.
constexpr int kMaxDepth = 16;

// Splits "trak[3]" into "trak" and 3; a bare type is [1].
void SplitStep(const std::string& step, std::string* type, int* index) {
  // Indices count from 1. stoi stops at the closing bracket and throws when no number follows the
  // opening one.
  const std::size_t bracket = step.find('[');
  *type = step.substr(0, bracket);
  *index = bracket == std::string::npos ? 1 : std::stoi(step.substr(bracket + 1));
}

}  // namespace

AtomReader::AtomReader(std::string file) : m_file(std::move(file)) {
  Parse(0, m_file.size(), &m_top, 0);
}

// Appends the atoms between `begin` and `end` to `out`, descending into containers. The first
// framing error ends this level, since the start of the next atom is then unknown; atoms already
// read are kept.
void AtomReader::Parse(std::uint64_t begin, std::uint64_t end, std::vector<AtomNode>* out,
                       int depth) {
  std::uint64_t at = begin;
  while (at < end) {
    // Also guarantees that the size and type reads below stay inside the parent.
    if (end - at < 8) {
      m_problems.push_back("a stray " + std::to_string(end - at) + " bytes at offset " +
                           std::to_string(at));
      return;
    }
    AtomNode node;
    node.offset = at;
    node.sizeField = U32(at);
    node.type = m_file.substr(at + 4, 4);
    // A size of 0 is allowed for the last top-level atom: it runs to the end.
    node.size = node.sizeField == 0 && depth == 0 ? end - at : node.sizeField;
    // The lower limit makes `at` advance on every round. A size of 0 inside a container fails
    // here, and so does 1, the mark of a 64-bit size, which is not decoded.
    if (node.size < 8 || node.size > end - at) {
      m_problems.push_back("atom '" + node.type + "' at offset " + std::to_string(at) +
                           " has size " + std::to_string(node.sizeField) + " but only " +
                           std::to_string(end - at) + " bytes are left in its parent");
      return;
    }
    if (kContainerTypes.count(node.type) && depth < kMaxDepth)
      Parse(node.bodyOffset(), node.end(), &node.children, depth + 1);
    // The node is moved from, so its size is read back from the stored copy.
    out->push_back(std::move(node));
    at += out->back().size;
  }
}

// Takes a path such as "moov/trak[2]/mdia" one step at a time, each step searching the children of
// the atom found before. Returns null as soon as a step has no match, which includes an empty
// path.
const AtomNode* AtomReader::Find(const std::string& path) const {
  const std::vector<AtomNode>* level = &m_top;
  const AtomNode* found = nullptr;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string step =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string type;
    int index;
    SplitStep(step, &type, &index);
    found = nullptr;
    // The index drops only on a matching type: for trak[2] the first 'trak' takes it to 1, the
    // second to 0.
    for (const AtomNode& node : *level)
      if (node.type == type && --index == 0) {
        found = &node;
        break;
      }
    if (!found) return nullptr;
    level = &found->children;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return found;
}

const AtomNode& AtomReader::Get(const std::string& path) const {
  static const AtomNode missing{"????", 0, 8, 8, {}};
  const AtomNode* node = Find(path);
  if (!node) {
    ADD_FAILURE() << "no atom at " << path;
    return missing;
  }
  return *node;
}

std::uint8_t AtomReader::U8(std::uint64_t offset) const {
  if (offset >= m_file.size()) throw std::out_of_range("read past the end of the file");
  return static_cast<std::uint8_t>(m_file[offset]);
}

std::uint16_t AtomReader::U16(std::uint64_t offset) const {
  return static_cast<std::uint16_t>(U8(offset) << 8 | U8(offset + 1));
}

// The upper half is widened before the shift; as a promoted int, a value of 0x8000 or more would
// overflow.
std::uint32_t AtomReader::U32(std::uint64_t offset) const {
  return static_cast<std::uint32_t>(U16(offset)) << 16 | U16(offset + 2);
}

std::string AtomReader::Bytes(std::uint64_t offset, std::uint64_t count) const {
  // Unlike the number reads, this does not throw: a start past the end gives nothing, and a count
  // that is too long is cut.
  if (offset > m_file.size()) return {};
  return m_file.substr(offset, count);
}

// Finds each sample of a track, counted from 1, in table order; empty when a table is missing. The
// first 'stsc' entry is applied to all chunks, so the result holds only for tables with one entry,
// which CheckInvariants tests.
std::vector<SampleRange> AtomReader::Samples(int track) const {
  const std::string stbl = "moov/trak[" + std::to_string(track) + "]/mdia/minf/stbl/";
  const AtomNode* stsz = Find(stbl + "stsz");
  const AtomNode* stsc = Find(stbl + "stsc");
  const AtomNode* stco = Find(stbl + "stco");
  if (!stsz || !stsc || !stco) return {};
  // stsz: version/flags, sample size, count, then the table if the size is 0.
  const std::uint32_t fixedSize = U32(stsz->offset + 12);
  const std::uint32_t count = U32(stsz->offset + 16);
  // stsc: version/flags, count, then (first chunk, samples per chunk, description).
  const std::uint32_t perChunk = U32(stsc->offset + 20);
  // stco: version/flags, count, then the offsets.
  const std::uint32_t chunks = U32(stco->offset + 12);

  std::vector<SampleRange> samples;
  for (std::uint32_t k = 0; k < chunks; ++k) {
    std::uint64_t at = U32(stco->offset + 16 + 4ull * k);
    for (std::uint32_t j = 0; j < perChunk; ++j) {
      const std::uint64_t i = static_cast<std::uint64_t>(k) * perChunk + j;
      // The last chunk may be partly filled: with 5 samples at 4 per chunk, the second chunk stops
      // after one.
      if (i >= count) break;
      const std::uint32_t size = fixedSize != 0 ? fixedSize : U32(stsz->offset + 20 + 4 * i);
      samples.push_back({at, size});
      // Only a chunk's start is stored; its samples lie end to end.
      at += size;
    }
  }
  return samples;
}

std::vector<std::string> AtomReader::CheckInvariants() const {
  std::vector<std::string> problems = m_problems;

  // Containers: the parse fills each container from its children, so a
  // container whose children do not add up shows as a framing problem above.
  // Check the sums again explicitly, so the rule is visible here.
  std::vector<const AtomNode*> stack;
  for (const AtomNode& n : m_top) stack.push_back(&n);
  while (!stack.empty()) {
    const AtomNode* node = stack.back();
    stack.pop_back();
    // Data atoms have no children to add up. An empty container is still checked and must be
    // exactly 8 bytes.
    if (node->children.empty() && !kContainerTypes.count(node->type)) continue;
    std::uint64_t sum = 8;
    for (const AtomNode& c : node->children) {
      sum += c.size;
      stack.push_back(&c);
    }
    if (sum != node->size)
      problems.push_back("container '" + node->type + "' at " + std::to_string(node->offset) +
                         " is " + std::to_string(node->size) + " bytes, its header and children " +
                         std::to_string(sum));
  }

  if (m_top.size() != 2 || m_top[0].type != "moov" || m_top[1].type != "mdat") {
    std::string types;
    for (const AtomNode& n : m_top) types += "'" + n.type + "' ";
    problems.push_back("top-level atoms are " + types + "instead of 'moov' 'mdat'");
    // The checks below take the second top-level atom as the media data, so they cannot go on.
    return problems;
  }
  const AtomNode& mdat = m_top[1];

  // Every sample of every track, in file order, must tile the media data.
  std::vector<SampleRange> all;
  int track = 1;
  for (; Find("moov/trak[" + std::to_string(track) + "]"); ++track) {
    const std::string stbl = "moov/trak[" + std::to_string(track) + "]/mdia/minf/stbl/";
    const AtomNode* stsz = Find(stbl + "stsz");
    const AtomNode* stsc = Find(stbl + "stsc");
    const AtomNode* stco = Find(stbl + "stco");
    if (!stsz || !stsc || !stco) {
      problems.push_back("track " + std::to_string(track) + " lacks a sample table atom");
      continue;
    }
    if (U32(stsc->offset + 12) != 1)
      problems.push_back("track " + std::to_string(track) + ": 'stsc' has other than one entry");
    const std::uint64_t count = U32(stsz->offset + 16);
    const std::uint64_t covered =
        static_cast<std::uint64_t>(U32(stco->offset + 12)) * U32(stsc->offset + 20);
    const std::uint64_t perChunk = U32(stsc->offset + 20);
    // Enough places for all samples, but no whole chunk to spare: 10 samples at 4 per chunk need 3
    // chunks (12 places); 2 give 8, too few, and 4 give 16, beyond the limit of 14.
    if (covered < count || covered >= count + perChunk)
      problems.push_back("track " + std::to_string(track) + ": its chunks hold " +
                         std::to_string(covered) + " sample places for " + std::to_string(count) +
                         " samples");
    for (const SampleRange& s : Samples(track)) all.push_back(s);
  }
  // Chunks of different tracks may alternate in the file, so samples are put in file order before
  // looking for gaps and overlaps.
  std::sort(all.begin(), all.end(),
            [](const SampleRange& a, const SampleRange& b) { return a.offset < b.offset; });
  std::uint64_t at = mdat.bodyOffset();
  for (const SampleRange& s : all) {
    if (s.offset != at)
      problems.push_back("a sample starts at " + std::to_string(s.offset) + " where " +
                         std::to_string(at) + " was expected");
    // Goes on from where this sample really ends, so one gap is reported once and not again for
    // each later sample.
    at = s.offset + s.size;
  }
  if (at != m_file.size())
    problems.push_back("the last sample ends at " + std::to_string(at) + " but the file is " +
                       std::to_string(m_file.size()) + " bytes");
  if (mdat.end() != m_file.size()) problems.push_back("'mdat' does not run to the end of the file");
  return problems;
}

// Quoted text is copied as it stands and the rest is read as two-digit hex bytes: "00 08 'free'"
// gives six bytes.
std::string ExpectedBytes(const std::string& layout) {
  std::string bytes;
  std::size_t i = 0;
  while (i < layout.size()) {
    const char c = layout[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      const std::size_t close = layout.find('\'', i + 1);
      if (close == std::string::npos) throw std::invalid_argument("unclosed quote in " + layout);
      bytes += layout.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      // The second digit is checked here because stoi would stop quietly at a bad one and take "4
      // " as 4.
      if (i + 1 >= layout.size() || !std::isxdigit(static_cast<unsigned char>(layout[i + 1])))
        throw std::invalid_argument("bad byte in " + layout);
      bytes += static_cast<char>(std::stoi(layout.substr(i, 2), nullptr, 16));
      i += 2;
    }
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  // Unsigned, so that a byte such as 0xFC prints as FC and fits the buffer of two digits, a space
  // and the terminator.
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace ovix::test
