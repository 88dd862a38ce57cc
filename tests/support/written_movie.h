#pragma once
// A written movie read back for the tests through ovix's movie reader: atoms
// looked up by path, numbers read at offsets, every track's samples, and the
// invariants of the files the writer makes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/movie_reader.h"
#include "support/byte_layout.h"

namespace ovix::test {

/// `movie`, a description made by hand, with the map of its views that the
/// reader would make from its fields.
ObjectDescription WithViews(ObjectDescription movie);

class WrittenMovie {
 public:
  /// Reads `file` (the whole file's bytes).
  explicit WrittenMovie(std::string file);

  const std::string& file() const { return m_file; }
  /// The top-level atoms, in file order.
  const std::vector<FileAtom>& top() const { return m_movie->atoms.top; }
  /// The damage the reader found in the atoms' framing, one line each.
  const std::vector<std::string>& problems() const { return m_framing; }
  /// What the movie reader makes of the whole file, with all its problems and notes.
  const ObjectDescription& description() const { return m_movie->description; }

  /// The atom at `path`, such as "moov/trak[3]/mdia/minf/stbl/stco"; [n]
  /// counts atoms of that type among their siblings from 1. Null if absent.
  const FileAtom* Find(const std::string& path) const { return m_movie->atoms.Find(path); }
  /// Like Find, but a missing atom is a test failure; returns an atom of type
  /// "????" then, so that callers can go on.
  const FileAtom& Get(const std::string& path) const;

  std::uint8_t U8(std::uint64_t offset) const;
  std::uint16_t U16(std::uint64_t offset) const;
  std::uint32_t U32(std::uint64_t offset) const;
  std::string Bytes(std::uint64_t offset, std::uint64_t count) const;

  /// The samples of track `track` (counted from 1) as its sample table places them.
  std::vector<FrameSample> Samples(int track) const;

  /// Checks the file's invariants and returns what is wrong, empty if nothing:
  /// every container is exactly its header plus its children; 'moov' comes
  /// first and 'mdat' last; the samples of all tracks, taken in chunk-offset
  /// order, fill the media data back to back from its first payload byte, and
  /// nothing follows the last one.
  std::vector<std::string> CheckInvariants() const;

 private:
  std::string m_file;
  std::unique_ptr<MemorySource> m_source;
  std::unique_ptr<MovieReading> m_movie;
  std::vector<std::string> m_framing;
};

/// The movie `file` with its fourteen time fields (creation and modification
/// in 'mvhd', three 'tkhd' and three 'mdhd') zeroed, for comparing movies
/// written at different times.
std::string WithoutTimes(std::string file);

}  // namespace ovix::test
