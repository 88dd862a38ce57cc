/*
 * Turns a TrackPlan and the movie's common values into one nested 'trak' atom, built from the
 * leaves up. Each helper fills a record, serializes it with WriteFields and wraps the bytes in a
 * leaf, which its caller nests in a container. The helpers share nothing but their const inputs.
 * Counts, sizes and chunk offsets are written as the plan gives them, so they must be final and
 * agree with each other before BuildTrack runs.
 */
#include "movie/track_skeleton.h"

#include <utility>

#include "movie/atom_records.h"

namespace ovix {

namespace {

Atom Tkhd(const TrackPlan& t, const MovieCommon& m) {
  TkhdFields f;
  f.flags = kTrackEnabledInMovieInPreviewInPoster;
  f.creationTime = f.modificationTime = m.timestamp;
  f.trackId = t.trackId;
  f.duration = m.frameCount;
  f.width = m.width;
  f.height = m.height;
  return Atom::Leaf("tkhd", WriteFields(f));
}

// One edit: the whole track, from media time 0, at rate 1.0.
Atom Edts(const MovieCommon& m) {
  ElstFields elst;
  // The edit's length is in movie time units and its start in media time units; both scales are
  // frameCount, so no conversion is needed.
  elst.entries.push_back({m.frameCount, 0, kFixedOne});
  return Atom::Container("edts", {Atom::Leaf("elst", WriteFields(elst))});
}

Atom Tref(const TrackReference& r) {
  TrackReferenceFields f;
  f.trackIds.push_back({r.trackId});
  return Atom::Container("tref", {Atom::Leaf(r.type, WriteFields(f))});
}

Atom Mdhd(const MovieCommon& m) {
  MdhdFields f;
  f.creationTime = f.modificationTime = m.timestamp;
  // With scale and duration equal, 72 frames make 72 units at 72 per second: one unit per frame,
  // one second in all.
  f.timeScale = m.frameCount;
  f.duration = m.frameCount;
  return Atom::Leaf("mdhd", WriteFields(f));
}

Atom Hdlr(FourCC componentType, FourCC subtype, std::uint32_t flags, std::uint32_t flagsMask,
          const std::string& name) {
  HdlrFields f;
  f.componentType = componentType;
  f.componentSubtype = subtype;
  f.componentManufacturer = "appl";
  f.componentFlags = flags;
  f.componentFlagsMask = flagsMask;
  f.componentName = name;
  return Atom::Leaf("hdlr", WriteFields(f));
}

// One data reference, an alias with no data: the media lies in this file.
Atom Dinf() {
  const std::vector<Atom> entries{Atom::Leaf("alis", WriteFields(DataReferenceFields{}))};
  DrefFields dref;
  // The count comes from the list itself, so it matches the atoms appended behind it.
  dref.entryCount = static_cast<std::uint32_t>(entries.size());
  Bytes body = WriteFields(dref);
  for (const Atom& entry : entries) entry.AppendTo(body);
  return Atom::Container("dinf", {Atom::Leaf("dref", std::move(body))});
}

Atom Stsd(const TrackPlan& t) {
  StsdFields stsd;
  stsd.entryCount = 1;
  SampleEntryHeader entry;
  // The size covers the 16-byte header too: 70 bytes after it give 86.
  entry.size =
      static_cast<std::uint32_t>(RecordSize<SampleEntryHeader>() + t.sampleEntryRest.size());
  entry.format = t.sampleFormat;
  ByteWriter w;
  w.Append(WriteFields(stsd)).Append(WriteFields(entry)).Append(t.sampleEntryRest);
  return Atom::Leaf("stsd", w.Take());
}

Atom Stts(const TrackPlan& t) {
  SttsFields f;
  // A single run, so every sample of the track has the same duration.
  f.entries.push_back({t.sttsCount, t.sttsDuration});
  return Atom::Leaf("stts", WriteFields(f));
}

// From chunk 1 on, n samples per chunk, of sample description 1.
Atom Stsc(const TrackPlan& t) {
  StscFields f;
  f.entries.push_back({1, t.samplesPerChunk, 1});
  return Atom::Leaf("stsc", WriteFields(f));
}

Atom Stsz(const TrackPlan& t) {
  StszFields f;
  f.sampleSize = t.sampleSize;
  f.sampleCount = t.sampleCount;
  // A nonzero sampleSize holds for all samples and no entries follow. With 0, one entry per sample
  // follows, and sampleCount must equal the length of sampleSizes.
  if (t.sampleSize == 0)
    for (std::uint32_t size : t.sampleSizes) f.entries.push_back({size});
  return Atom::Leaf("stsz", WriteFields(f));
}

Atom Stco(const TrackPlan& t) {
  StcoFields f;
  for (std::uint32_t offset : t.chunkOffsets) f.entries.push_back({offset});
  return Atom::Leaf("stco", WriteFields(f));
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

void PlanOneSample(TrackPlan* t, const MovieCommon& m, std::uint32_t sampleSize,
                   std::uint32_t chunkOffset) {
  // One sample spanning frameCount units fills the media duration that Mdhd writes. sampleSize
  // must not be 0 here, since Stsz would then take the sizes from sampleSizes, which this leaves
  // untouched.
  t->sttsCount = 1;
  t->sttsDuration = m.frameCount;
  t->samplesPerChunk = 1;
  t->sampleSize = sampleSize;
  t->sampleCount = 1;
  t->chunkOffsets = {chunkOffset};
}

Atom BaseMediaInformationHeader() {
  return Atom::Container("gmhd", {Atom::Leaf("gmin", WriteFields(GminFields{}))});
}

}  // namespace ovix
