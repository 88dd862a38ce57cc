// Track 3, the image track: one JPEG sample per frame, in frame order.

#include "movie/atom_records.h"
#include "movie/track_skeleton.h"

namespace ovix {

namespace {

constexpr std::uint32_t kSpatialQualityNormal = 0x00000200;

Atom Vmhd() {
  VmhdFields f;
  f.flags = 0x000001;  // no lean ahead
  return Atom::Leaf("vmhd", WriteFields(f));
}

Bytes JpegSampleEntry(const MovieCommon& movie) {
  VideoFields f;
  f.vendor = "appl";
  f.spatialQuality = kSpatialQualityNormal;
  f.width = movie.width;
  f.height = movie.height;
  f.compressorName = "Photo - JPEG";
  f.depth = 24;
  return WriteFields(f);
}

}  // namespace

TrackPlan ImageTrack(const MovieCommon& movie, std::uint32_t rows,
                     const std::vector<std::uint32_t>& frameSizes, std::uint32_t firstChunkOffset) {
  TrackPlan t;
  t.trackId = 3;
  t.mediaSubtype = "vide";
  t.mediaFlags = 0;
  t.mediaFlagsMask = 0x00010023;
  t.mediaName = "Apple Video Mediensteuerung";
  t.mediaInformationHeader = Vmhd();
  t.dataFlagsMask = 0x0001002D;
  t.sampleFormat = "jpeg";
  t.sampleEntryRest = JpegSampleEntry(movie);
  t.sttsCount = movie.frameCount;
  t.sttsDuration = 1;
  t.samplesPerChunk = rows;
  t.sampleSize = 0;
  t.sampleCount = movie.frameCount;
  t.sampleSizes = frameSizes;

  // Chunk k holds frames k*rows .. k*rows+rows-1, stored back to back. The
  // caller has checked that the whole file fits in 32-bit offsets.
  std::uint32_t offset = firstChunkOffset;
  for (std::size_t frame = 0; frame < frameSizes.size(); ++frame) {
    if (frame % rows == 0) t.chunkOffsets.push_back(offset);
    offset += frameSizes[frame];
  }
  return t;
}

}  // namespace ovix
