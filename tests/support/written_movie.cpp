/*
 * Parses a finished movie file from memory and checks its layout for tests. The constructor keeps
 * the bytes, the parsed movie and the framing problems; the getters read big-endian numbers by
 * offset or atoms by path, and CheckInvariants adds its own sums over atoms and samples to the
 * framing problems. WithoutTimes uses the same lookup to blank the timestamps in a copy of the
 * file.
 */
#include "support/written_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace ovix::test {

ObjectDescription WithViews(ObjectDescription movie) {
  movie.views = ViewMap(movie);
  return movie;
}

// m_movie reads through m_source, so the source must be built first; the order in which the class
// declares its members decides that, not this list. The source gets its own copy of the bytes.
WrittenMovie::WrittenMovie(std::string file)
    : m_file(std::move(file)),
      m_source(std::make_unique<MemorySource>(ovix::Bytes(m_file.begin(), m_file.end()), "movie")),
      m_movie(ReadMovie(*m_source)) {
  Findings framing;
  ReadAtomTree(*m_source, &framing);
  for (const Finding& f : framing.problems)
    m_framing.push_back(f.path + " at offset " + std::to_string(f.offset) + ": " + f.message);
}

// Records a failure but still returns an atom, so the test can run on; the placeholder is static,
// which keeps the returned reference valid.
const FileAtom& WrittenMovie::Get(const std::string& path) const {
  static const FileAtom missing = [] {
    FileAtom a;
    a.type = FourCC("????");
    a.size = 8;
    a.sizeField = 8;
    return a;
  }();
  const FileAtom* atom = Find(path);
  if (!atom) {
    ADD_FAILURE() << "no atom at " << path;
    return missing;
  }
  return *atom;
}

std::uint8_t WrittenMovie::U8(std::uint64_t offset) const {
  if (offset >= m_file.size()) throw std::out_of_range("read past the end of the file");
  return static_cast<std::uint8_t>(m_file[offset]);
}

std::uint16_t WrittenMovie::U16(std::uint64_t offset) const {
  return static_cast<std::uint16_t>(U8(offset) << 8 | U8(offset + 1));
}

// Widened before the shift: a 16-bit value would be promoted to int, and 0x8000 << 16 does not fit
// there.
std::uint32_t WrittenMovie::U32(std::uint64_t offset) const {
  return static_cast<std::uint32_t>(U16(offset)) << 16 | U16(offset + 2);
}

std::string WrittenMovie::Bytes(std::uint64_t offset, std::uint64_t count) const {
  if (offset > m_file.size()) return {};
  return m_file.substr(offset, count);
}

std::vector<FrameSample> WrittenMovie::Samples(int track) const {
  if (track < 1 || static_cast<std::size_t>(track) > m_movie->tracks.size()) return {};
  const SampleList& samples = m_movie->tracks[static_cast<std::size_t>(track) - 1].table.samples;
  return std::vector<FrameSample>(samples.begin(), samples.end());
}

std::vector<std::string> WrittenMovie::CheckInvariants() const {
  std::vector<std::string> problems = m_framing;

  // Containers: each is its header plus its children. The reader reports
  // most gaps as framing problems above, but fewer than 8 zero bytes after a
  // container's last child are only a note (in 'udta' not even that); the
  // sums catch those.
  std::vector<const FileAtom*> stack;
  for (const FileAtom& a : top()) stack.push_back(&a);
  while (!stack.empty()) {
    const FileAtom* atom = stack.back();
    stack.pop_back();
    if (!atom->container) continue;
    std::uint64_t sum = atom->headerSize;
    for (const FileAtom& c : atom->children) {
      sum += c.size;
      stack.push_back(&c);
    }
    if (sum != atom->size)
      problems.push_back("container '" + atom->type.str() + "' at " + std::to_string(atom->offset) +
                         " is " + std::to_string(atom->size) + " bytes, its header and children " +
                         std::to_string(sum));
  }

  if (top().size() != 2 || !(top()[0].type == FourCC("moov")) ||
      !(top()[1].type == FourCC("mdat"))) {
    std::string types;
    for (const FileAtom& a : top()) types += "'" + a.type.str() + "' ";
    problems.push_back("top-level atoms are " + types + "instead of 'moov' 'mdat'");
    return problems;
  }
  const FileAtom& mdat = top()[1];

  // Every sample of every track, in file order, must tile the media data.
  std::vector<FrameSample> all;
  for (int track = 1; Find("moov/trak[" + std::to_string(track) + "]"); ++track) {
    const std::string stbl = "moov/trak[" + std::to_string(track) + "]/mdia/minf/stbl/";
    const FileAtom* stsz = Find(stbl + "stsz");
    const FileAtom* stsc = Find(stbl + "stsc");
    const FileAtom* stco = Find(stbl + "stco");
    if (!stsz || !stsc || !stco) {
      problems.push_back("track " + std::to_string(track) + " lacks a sample table atom");
      continue;
    }
    // Offsets count from the atom's start: 8 bytes of size and type, 4 of version and flags, then
    // the entry count at 12. The first 'stsc' entry starts at 16, with its samples per chunk at
    // 20.
    if (U32(stsc->offset + 12) != 1)
      problems.push_back("track " + std::to_string(track) + ": 'stsc' has other than one entry");
    const std::uint64_t count = U32(stsz->offset + 16);
    const std::uint64_t perChunk = U32(stsc->offset + 20);
    const std::uint64_t covered = static_cast<std::uint64_t>(U32(stco->offset + 12)) * perChunk;
    // The last chunk may be partly filled but not empty: 10 samples at 4 per chunk need 3 chunks
    // (12 places), while 2 give 8 and 4 give 16, both reported.
    if (covered < count || covered >= count + perChunk)
      problems.push_back("track " + std::to_string(track) + ": its chunks hold " +
                         std::to_string(covered) + " sample places for " + std::to_string(count) +
                         " samples");
    for (const FrameSample& s : Samples(track)) all.push_back(s);
  }
  std::sort(all.begin(), all.end(),
            [](const FrameSample& a, const FrameSample& b) { return a.offset < b.offset; });
  std::uint64_t at = mdat.BodyOffset();
  for (const FrameSample& s : all) {
    if (s.offset != at)
      problems.push_back("a sample starts at " + std::to_string(s.offset) + " where " +
                         std::to_string(at) + " was expected");
    // Continues from where this sample really ends, so one gap is reported once and not again for
    // each sample after it.
    at = s.offset + s.size;
  }
  if (at != m_file.size())
    problems.push_back("the last sample ends at " + std::to_string(at) + " but the file is " +
                       std::to_string(m_file.size()) + " bytes");
  if (mdat.End() != m_file.size()) problems.push_back("'mdat' does not run to the end of the file");
  return problems;
}

std::string WithoutTimes(std::string file) {
  const WrittenMovie movie(file);
  std::vector<std::string> places = {"moov/mvhd"};
  for (const char* track : {"moov/trak[1]", "moov/trak[2]", "moov/trak[3]"}) {
    places.push_back(std::string(track) + "/tkhd");
    places.push_back(std::string(track) + "/mdia/mdhd");
  }
  for (const std::string& place : places) {
    const FileAtom* atom = movie.Find(place);
    if (!atom) return "no " + place;
    // Bytes 12 to 19 hold the creation and modification times, 4 bytes each, in a version 0 atom.
    // The replacement has the same length, so the offsets found in movie stay right for the later
    // places.
    file.replace(atom->offset + 12, 8, 8, '\0');
  }
  return file;
}

}  // namespace ovix::test
