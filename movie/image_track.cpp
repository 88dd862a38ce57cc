// Track 3, the image track: one JPEG sample per frame, in frame order.

#include "movie/track_skeleton.h"

namespace ovix {

namespace {

Atom Vmhd() {
  ByteWriter w;
  w.U8(0).U24(0x000001);                  // version, flags
  w.U16(0x0040);                          // graphics mode: dither copy
  w.U16(0x8000).U16(0x8000).U16(0x8000);  // opcolor
  return Atom::Leaf("vmhd", w.Take());
}

Bytes JpegSampleEntry(const MovieCommon& movie) {
  ByteWriter w;
  w.U16(0).U16(0);    // version, revision level
  w.Code("appl");     // vendor
  w.U32(0);           // temporal quality
  w.U32(0x00000200);  // spatial quality
  w.U16(movie.width).U16(movie.height);
  w.Fixed16_16(72).Fixed16_16(72);  // 72 dpi
  w.U32(0);                         // data size
  w.U16(1);                         // frames per sample
  w.CountedPadded("Photo - JPEG", 32);
  w.U16(24);      // depth
  w.U16(0xFFFF);  // color table ID -1: none
  return w.Take();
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
