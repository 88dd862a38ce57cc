#include "movie/track_skeleton.h"

#include <utility>

namespace ovix {

namespace {

// Identity transformation: 1.0, 0, 0 / 0, 1.0, 0 / 0, 0, 1.0 (the last
// column in 2.30 fixed point).
void IdentityMatrix(ByteWriter& w) {
  w.U32(0x00010000).U32(0).U32(0);
  w.U32(0).U32(0x00010000).U32(0);
  w.U32(0).U32(0).U32(0x40000000);
}

// Version 0 and three zero flag bytes, or the given flags.
void VersionFlags(ByteWriter& w, std::uint32_t flags = 0) { w.U8(0).U24(flags); }

constexpr std::uint32_t kTrackEnabledInMovieInPreviewInPoster = 0x0F;
constexpr std::uint32_t kDataInSameFile = 0x000001;
constexpr std::uint16_t kGraphicsModeDitherCopy = 0x0040;
constexpr std::uint16_t kOpcolorGray = 0x8000;
constexpr std::uint32_t kRateOne = 0x00010000;

Atom Tkhd(const TrackPlan& t, const MovieCommon& m) {
  ByteWriter w;
  VersionFlags(w, kTrackEnabledInMovieInPreviewInPoster);
  w.U32(m.timestamp).U32(m.timestamp);  // creation, modification
  w.U32(t.trackId).U32(0);              // track ID, reserved
  w.U32(m.frameCount);                  // duration
  w.Zeros(8);                           // reserved
  w.U16(0).U16(0).U16(0).U16(0);        // layer, alternate group, volume, reserved
  IdentityMatrix(w);
  w.Fixed16_16(m.width).Fixed16_16(m.height);
  return Atom::Leaf("tkhd", w.Take());
}

Atom Edts(const MovieCommon& m) {
  ByteWriter elst;
  VersionFlags(elst);
  elst.U32(1);                                  // one edit:
  elst.U32(m.frameCount).U32(0).U32(kRateOne);  // the whole track, from media time 0, at rate 1.0
  return Atom::Container("edts", {Atom::Leaf("elst", elst.Take())});
}

Atom Tref(const TrackReference& r) {
  ByteWriter w;
  w.U32(r.trackId);
  return Atom::Container("tref", {Atom::Leaf(r.type, w.Take())});
}

Atom Mdhd(const MovieCommon& m) {
  ByteWriter w;
  VersionFlags(w);
  w.U32(m.timestamp).U32(m.timestamp);    // creation, modification
  w.U32(m.frameCount).U32(m.frameCount);  // time scale, duration
  w.U16(0).U16(0);                        // language, quality
  return Atom::Leaf("mdhd", w.Take());
}

Atom Hdlr(FourCC componentType, FourCC subtype, std::uint32_t flags, std::uint32_t flagsMask,
          const std::string& name) {
  ByteWriter w;
  VersionFlags(w);
  w.Code(componentType).Code(subtype).Code("appl");
  w.U32(flags).U32(flagsMask);
  w.Counted(name);
  return Atom::Leaf("hdlr", w.Take());
}

Atom Dinf() {
  ByteWriter dref;
  VersionFlags(dref);
  dref.U32(1);  // one entry:
  dref.U32(12).Code("alis").U8(0).U24(kDataInSameFile);
  return Atom::Container("dinf", {Atom::Leaf("dref", dref.Take())});
}

Atom Stsd(const TrackPlan& t) {
  constexpr std::uint32_t kEntryHeaderSize = 16;
  ByteWriter w;
  VersionFlags(w);
  w.U32(1);  // one entry:
  w.U32(kEntryHeaderSize + static_cast<std::uint32_t>(t.sampleEntryRest.size()));
  w.Code(t.sampleFormat).Zeros(6).U16(1);  // format, reserved, data reference index ('alis')
  w.Append(t.sampleEntryRest);
  return Atom::Leaf("stsd", w.Take());
}

Atom Stts(const TrackPlan& t) {
  ByteWriter w;
  VersionFlags(w);
  w.U32(1).U32(t.sttsCount).U32(t.sttsDuration);
  return Atom::Leaf("stts", w.Take());
}

Atom Stsc(const TrackPlan& t) {
  ByteWriter w;
  VersionFlags(w);
  w.U32(1);                                // one entry:
  w.U32(1).U32(t.samplesPerChunk).U32(1);  // from chunk 1 on, n samples per chunk, description 1
  return Atom::Leaf("stsc", w.Take());
}

Atom Stsz(const TrackPlan& t) {
  ByteWriter w;
  VersionFlags(w);
  w.U32(t.sampleSize).U32(t.sampleCount);
  if (t.sampleSize == 0)
    for (std::uint32_t size : t.sampleSizes) w.U32(size);
  return Atom::Leaf("stsz", w.Take());
}

Atom Stco(const TrackPlan& t) {
  ByteWriter w;
  VersionFlags(w);
  w.U32(static_cast<std::uint32_t>(t.chunkOffsets.size()));
  for (std::uint32_t offset : t.chunkOffsets) w.U32(offset);
  return Atom::Leaf("stco", w.Take());
}

Atom Stbl(const TrackPlan& t) {
  return Atom::Container("stbl", {Stsd(t), Stts(t), Stsc(t), Stsz(t), Stco(t)});
}

Atom Minf(const TrackPlan& t) {
  return Atom::Container(
      "minf", {t.mediaInformationHeader,
               Hdlr("dhlr", "alis", 0x00000001, t.dataFlagsMask, "Apple Alias-Datensteuerung"),
               Dinf(), Stbl(t)});
}

Atom Mdia(const TrackPlan& t, const MovieCommon& m) {
  return Atom::Container(
      "mdia", {Mdhd(m), Hdlr("mhlr", t.mediaSubtype, t.mediaFlags, t.mediaFlagsMask, t.mediaName),
               Minf(t)});
}

}  // namespace

Atom BuildTrack(const TrackPlan& t, const MovieCommon& m) {
  std::vector<Atom> children{Tkhd(t, m), Edts(m)};
  if (t.reference) children.push_back(Tref(*t.reference));
  children.push_back(Mdia(t, m));
  return Atom::Container("trak", std::move(children));
}

Atom BaseMediaInformationHeader() {
  ByteWriter gmin;
  VersionFlags(gmin);
  gmin.U16(kGraphicsModeDitherCopy);
  gmin.U16(kOpcolorGray).U16(kOpcolorGray).U16(kOpcolorGray);
  gmin.U16(0).U16(0);  // balance, reserved
  return Atom::Container("gmhd", {Atom::Leaf("gmin", gmin.Take())});
}

}  // namespace ovix
