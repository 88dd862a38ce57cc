#pragma once
// Reads a whole movie: its atom tree, every track's header, handler,
// references and sample table, and the user data that says what kind of
// movie it is. The QuickTime VR object is interpreted by qtvr2_object (QTVR
// 2.x: the QTVR and object tracks) or qtvr1_object (QTVR 1.0: 'NAVG'); the
// result is the object description with every problem and note found.

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/atom_tree.h"
#include "movie/movie_file.h"
#include "movie/object_description.h"
#include "movie/qt_atom_tree.h"
#include "movie/sample_table.h"

namespace ovix {

struct ReferencedTracks {
  FourCC type{"\0\0\0\0"};
  std::vector<std::uint32_t> trackIds;
};

struct TrackReading {
  const FileAtom* trak = nullptr;
  const FileAtom* stbl = nullptr;  // its sample table; null when it has none
  std::uint32_t trackId = 0;
  FourCC handlerSubtype{"\0\0\0\0"};  // 'vide', 'qtvr', 'obje', ...
  std::uint32_t timeScale = 0;
  std::vector<EditEntry> edits;  // of its 'elst'; empty without one
  std::vector<ReferencedTracks> references;
  SampleTable table;
  /// What keeps the samples of its movie fragments from being read ("reach
  /// past the end of the file (...)"); empty when they all were, or there
  /// are none.
  std::string fragmentFault;

  /// The track IDs this track refers to with `type`; empty without such a reference.
  std::vector<std::uint32_t> Referenced(FourCC type) const;
};

struct MovieReading {
  AtomTree atoms;
  std::vector<TrackReading> tracks;
  /// The sample description of the QTVR track and the samples of the QTVR and
  /// object tracks, each a QT atom container.
  std::vector<QtAtomTree> qtAtomContainers;
  ObjectDescription description;

  MovieReading() = default;
  MovieReading(const MovieReading&) = delete;
  MovieReading& operator=(const MovieReading&) = delete;

  /// The track with ID `trackId`, or null.
  const TrackReading* Track(std::uint32_t trackId) const;
  /// The first track whose media handler is `subtype` ('vide', 'qtvr', 'obje'), or null.
  const TrackReading* FirstTrack(FourCC subtype) const;
};

/// Reads everything `source` holds. Never fails: what cannot be read is a
/// problem of the description.
std::unique_ptr<MovieReading> ReadMovie(const ByteSource& source);

}  // namespace ovix
