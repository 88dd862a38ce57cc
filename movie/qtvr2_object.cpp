/*
 * Walks a QTVR 2.x movie from its QTVR track to its object track and on to its image track,
 * filling in the movie's description on the way. The sample description and the samples of the
 * QTVR track are parsed first, then the object track is looked up and its first sample supplies
 * the 'obji' fields. Each container parsed is appended to the movie's qtAtomContainers, which
 * therefore lists the VR world before the samples. Damage is reported to the findings, and the
 * walk goes on with whatever can still be reached.
 */
#include "movie/qtvr2_object.h"

#include <algorithm>

#include "movie/atom_records.h"
#include "text/plural.h"

namespace ovix {

namespace {

constexpr std::size_t kMaxQtvrSamples = 16;  // one per node; more are not described
// A QTVR or object sample is a QT atom container of a few hundred bytes; one
// larger than this is not read.
constexpr std::uint32_t kMaxQtSampleBytes = 1 << 20;

struct Qtvr2Reader {
  const ByteSource& source;
  MovieReading& movie;
  Findings* findings;

  // The track `from` refers to with one of `types`, or without such a
  // reference the first track of `subtype`.
  const TrackReading* Referenced(const TrackReading& from, std::initializer_list<FourCC> types,
                                 FourCC subtype) {
    for (FourCC type : types) {
      // The first type that has a reference decides, and just its first ID is tried. With {"imgt",
      // "imtr"}, no 'imgt' and 'imtr' naming track 3, the result is track 3; if the movie lacks
      // track 3, the result is null, not the first track of the subtype.
      const std::vector<std::uint32_t> ids = from.Referenced(type);
      if (ids.empty()) continue;
      if (const TrackReading* t = movie.Track(ids[0])) return t;
      const FileAtom* tref = from.trak->Child("tref");
      findings->Problem(tref->path, tref->offset,
                        "the " + PrintableCode(type) + " reference names track " +
                            std::to_string(ids[0]) + ", which the movie does not have");
      return nullptr;
    }
    return movie.FirstTrack(subtype);
  }

  // The QT atom container of sample `index` of `track`.
  const QtAtomTree* ReadQtSample(const TrackReading& track, std::size_t index) {
    const FrameSample& s = track.table.samples[index];
    Bytes bytes;
    std::string err;
    // Paths count samples from 1, so index 0 is reported as "/sample[1]".
    const std::string path = track.trak->path + "/sample[" + std::to_string(index + 1) + "]";
    if (!source.Holds(s.offset, s.size)) return nullptr;  // a problem of the table
    if (s.size > kMaxQtSampleBytes) {
      findings->Problem(path, s.offset,
                        "the sample is " + Plural(s.size, "byte", "bytes") +
                            ", far more than a QT atom container of this track holds; it is "
                            "not read (at most " +
                            std::to_string(kMaxQtSampleBytes) + " bytes are)");
      return nullptr;
    }
    if (!source.Read(s.offset, s.size, &bytes, &err)) {
      findings->Problem(path, s.offset, err);
      return nullptr;
    }
    // The movie keeps the parsed tree; the caller gets a pointer into its list and must not delete
    // it.
    movie.qtAtomContainers.push_back(ReadQtAtomTree(std::move(bytes), s.offset, path, findings));
    return &movie.qtAtomContainers.back();
  }

  // The VR world of the sample description, and the track's samples.
  void DescribeQtvrTrack(const TrackReading& qtvr) {
    if (qtvr.table.descriptions.empty()) return;
    const SampleDescription& d = qtvr.table.descriptions[0];
    // A description can only have come from an 'stsd', so the child is there once the list is not
    // empty.
    const std::string path = qtvr.stbl->Child("stsd")->path + "/" + CodeName(d.format);
    if (!(d.format == FourCC("qtvr"))) {
      findings->Problem(
          path, d.offset,
          "the QTVR track's sample description is " + PrintableCode(d.format) + ", not 'qtvr'");
      return;
    }
    // The rest begins after the entry's 16-byte header, so an entry at offset 1000 has its
    // container at 1016; findings then give true file positions.
    movie.qtAtomContainers.push_back(
        ReadQtAtomTree(d.rest, d.offset + kSampleEntryHeaderSize, path, findings));
    // Look things up in this reference before the loop below, which appends to the same list.
    const QtAtomTree& world = movie.qtAtomContainers.back();
    if (!world.Find("vrsc")) findings->Problem(path, d.offset, "no VR world header 'vrsc'");
    if (!world.Find("nloc")) findings->Problem(path, d.offset, "no node location 'nloc'");
    // The returned trees are not needed here: the calls are made for the containers they append
    // and the problems they report.
    for (std::size_t i = 0; i < std::min(kMaxQtvrSamples, qtvr.table.samples.size()); ++i)
      ReadQtSample(qtvr, i);
  }

  void ReadObji(const QtAtomTree& sample, const QtAtomNode& obji) {
    const std::size_t size = RecordSize<ObjiFields>();
    // A short record is rejected whole, so the object keeps the values it had instead of being
    // partly overwritten.
    if (obji.dataSize < size) {
      findings->Problem(obji.path, obji.offset,
                        "'obji' holds " + Plural(obji.dataSize, "byte", "bytes") + ", not " +
                            std::to_string(size));
      return;
    }
    if (obji.dataSize > size)
      findings->Note(obji.path, obji.offset,
                     "'obji' holds " + Plural(obji.dataSize, "byte", "bytes") + "; the " +
                         std::to_string(obji.dataSize - size) + " after the first " +
                         std::to_string(size) + " are not read");
    ByteReader data = sample.Data(obji);
    ReadFields(data, &movie.description.object);
  }

  const TrackReading* Describe() {
    ObjectDescription& d = movie.description;
    const FileAtom* moov = movie.atoms.Find("moov");
    const TrackReading* qtvr = movie.FirstTrack("qtvr");
    const TrackReading* object = nullptr;
    if (qtvr) {
      DescribeQtvrTrack(*qtvr);
      object = Referenced(*qtvr, {"obje"}, "obje");
    } else {
      findings->Problem(moov->path, moov->offset, "no QTVR track (media handler 'qtvr')");
      object = movie.FirstTrack("obje");
    }
    // A reference to a track that does not exist also leads here. The first video track is still
    // returned, so the movie's images can be found without an object node.
    if (!object) {
      findings->Problem(moov->path, moov->offset, "no object track (media handler 'obje')");
      return movie.FirstTrack("vide");
    }
    // Settled before the object sample is read, so a missing or damaged sample does not cost the
    // caller the image track.
    const TrackReading* image = Referenced(*object, {"imgt", "imtr"}, "vide");
    if (object->table.samples.empty()) {
      findings->Problem(object->trak->path, object->trak->offset, "the object track has no sample");
    } else if (const QtAtomTree* sample = ReadQtSample(*object, 0)) {
      // The sample's time is in the object track's scale and passes through that track's edits
      // into the movie's scale, so movieTimeScale must be set before this runs.
      d.objectStartTime = MovieTimeOf(object->table.samples[0].time, object->edits,
                                      object->timeScale, d.movieTimeScale);
      if (const QtAtomNode* obji = sample->Find("obji")) {
        ReadObji(*sample, *obji);
        // Recorded even when ReadObji rejects the atom as too short.
        d.objectInfoPath = obji->path;
        d.objectInfoOffset = obji->offset;
      } else {
        findings->Problem(sample->path, sample->offset,
                          "the object sample holds no object information 'obji'");
      }
    }
    return image;
  }
};

}  // namespace

const TrackReading* DescribeQtvr2Object(const ByteSource& source, MovieReading& movie,
                                        Findings* findings) {
  // Aggregate initialization: the arguments must follow the order of the struct's members.
  return Qtvr2Reader{source, movie, findings}.Describe();
}

}  // namespace ovix
