#pragma once
// The atom skeleton that the movie's three tracks share, and the three track
// units that fill it: the QTVR track (track 1), the object track (track 2) and
// the image track (track 3).
//
// trak
//   tkhd
//   edts / elst
//   tref / one reference          (tracks 1 and 2)
//   mdia
//     mdhd
//     hdlr                        media handler
//     minf
//       gmhd / gmin  or  vmhd     media information header
//       hdlr                      data handler
//       dinf / dref / alis
//       stbl / stsd stts stsc stsz stco

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie/atom.h"
#include "movie/atom_records.h"

namespace ovix {

/// Values every track takes from the movie.
struct MovieCommon {
  std::uint32_t timestamp = 0;   // seconds since 1904, in all seven time fields
  std::uint32_t frameCount = 0;  // also the time scale: the movie lasts one second
  std::uint16_t width = 0;       // of frame 0; every track header carries it
  std::uint16_t height = 0;
};

struct TrackReference {
  FourCC type;
  std::uint32_t trackId;
};

/// What differs from track to track.
struct TrackPlan {
  std::uint32_t trackId = 0;
  std::optional<TrackReference> reference;

  FourCC mediaSubtype{"\0\0\0\0"};
  std::uint32_t mediaFlags = 0;
  std::uint32_t mediaFlagsMask = 0;
  std::string mediaName;  // Latin-1
  Atom mediaInformationHeader = Atom::Leaf("gmhd", {});
  std::uint32_t dataFlagsMask = 0;

  FourCC sampleFormat{"\0\0\0\0"};
  Bytes sampleEntryRest;  // the sample description entry after its 16-byte header

  std::uint32_t sttsCount = 0;
  std::uint32_t sttsDuration = 0;
  std::uint32_t samplesPerChunk = 0;
  std::uint32_t sampleSize = 0;             // 0: the sizes are in sampleSizes
  std::uint32_t sampleCount = 0;            // the 'stsz' entry count
  std::vector<std::uint32_t> sampleSizes;   // only when sampleSize is 0
  std::vector<std::uint32_t> chunkOffsets;  // absolute file positions
};

/// Builds one complete 'trak' atom.
Atom BuildTrack(const TrackPlan& track, const MovieCommon& movie);

/// The sample table of a track of one sample, `sampleSize` bytes at
/// `chunkOffset`, that lasts the whole movie (the QTVR and object tracks).
void PlanOneSample(TrackPlan* track, const MovieCommon& movie, std::uint32_t sampleSize,
                   std::uint32_t chunkOffset);

/// The base media information header of the QTVR and object tracks.
Atom BaseMediaInformationHeader();

// Track 1: QuickTime VR world and node. Its one sample, the scene sample,
// starts at `chunkOffset`.
TrackPlan QtvrTrack(const MovieCommon& movie, std::uint32_t chunkOffset);
Bytes SceneSample();

// Track 2: the object node's view matrix. Its one sample starts at `chunkOffset`.
TrackPlan ObjectTrack(const MovieCommon& movie, std::uint32_t chunkOffset);
/// The object node of `columns` x `rows` views, with the settings ovix writes.
ObjiFields ObjectNode(std::uint32_t columns, std::uint32_t rows);
/// The object track's sample: a QT atom container holding `object`.
Bytes ObjectSample(const ObjiFields& object);

// Track 3: one JPEG sample per frame, `rows` consecutive frames per chunk,
// the first chunk at `firstChunkOffset`.
TrackPlan ImageTrack(const MovieCommon& movie, std::uint32_t rows,
                     const std::vector<std::uint32_t>& frameSizes, std::uint32_t firstChunkOffset);

}  // namespace ovix
