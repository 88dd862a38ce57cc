#include "movie/movie_reader.h"

#include <algorithm>
#include <cmath>

#include "movie/atom_fields.h"
#include "movie/byte_reader.h"
#include "movie/object_checks.h"
#include "text/plural.h"

namespace ovix {

namespace {

constexpr std::size_t kObjiSize = 88;        // the 'obji' data after its QT atom header
constexpr std::size_t kNavgSize = 48;        // the 'NAVG' fields after the atom header
constexpr std::size_t kMaxQtvrSamples = 16;  // one per node; more are not described

// Reads the version and flags of a movie, track or media header and skips
// its creation and modification times, which are 64-bit in version 1.
// Returns whether it is version 1.
bool SkipHeaderTimes(ByteReader& r) {
  const bool v1 = r.U8() == 1;
  r.Skip(3 + (v1 ? 16 : 8));
  return v1;
}

struct Reader {
  const ByteSource& source;
  MovieReading& movie;
  Findings findings;

  bool Body(const FileAtom& atom, Bytes* body) {
    std::string err;
    if (ReadAtomBody(source, atom, body, &err)) return true;
    findings.Problem(atom.path, atom.offset, err);
    return false;
  }

  void ReadMovieHeader(const FileAtom& moov) {
    const FileAtom* mvhd = moov.Child("mvhd");
    Bytes body;
    if (!mvhd) {
      findings.Problem(moov.path, moov.offset, "no movie header 'mvhd'");
      return;
    }
    if (!Body(*mvhd, &body)) return;
    ByteReader r(body);
    const bool v1 = SkipHeaderTimes(r);
    movie.description.movieTimeScale = r.U32();
    movie.description.movieDuration = v1 ? r.U64() : r.U32();
    if (!r.ok())
      findings.Problem(mvhd->path, mvhd->offset, "too short for its time scale and duration");
  }

  void ReadTrack(const FileAtom& trak) {
    TrackReading t;
    t.trak = &trak;
    Bytes body;
    if (const FileAtom* tkhd = trak.Child("tkhd"); tkhd && Body(*tkhd, &body)) {
      ByteReader r(body);
      SkipHeaderTimes(r);
      t.trackId = r.U32();
      if (!r.ok()) findings.Problem(tkhd->path, tkhd->offset, "too short for its track ID");
    } else if (!tkhd) {
      findings.Problem(trak.path, trak.offset, "no track header 'tkhd'");
    }
    if (const FileAtom* tref = trak.Child("tref")) {
      for (const FileAtom& ref : tref->children) {
        ReferencedTracks reference{ref.type, {}};
        if (Body(ref, &body)) {
          ByteReader r(body);
          while (r.remaining() >= 4) reference.trackIds.push_back(r.U32());
        }
        t.references.push_back(std::move(reference));
      }
    }
    const FileAtom* mdia = trak.Child("mdia");
    if (!mdia) {
      findings.Problem(trak.path, trak.offset, "no media atom 'mdia'");
      movie.tracks.push_back(std::move(t));
      return;
    }
    if (const FileAtom* mdhd = mdia->Child("mdhd"); mdhd && Body(*mdhd, &body)) {
      ByteReader r(body);
      const bool v1 = SkipHeaderTimes(r);
      t.timeScale = r.U32();
      r.Skip(v1 ? 8 : 4);  // the duration; the track's is the sum of its sample durations
      if (!r.ok())
        findings.Problem(mdhd->path, mdhd->offset, "too short for its time scale and duration");
    } else if (!mdhd) {
      findings.Problem(mdia->path, mdia->offset, "no media header 'mdhd'");
    }
    if (const FileAtom* hdlr = mdia->Child("hdlr"); hdlr && Body(*hdlr, &body)) {
      ByteReader r(body);
      r.Skip(8);  // version, flags, component type
      t.handlerSubtype = r.Code();
      if (!r.ok())
        findings.Problem(hdlr->path, hdlr->offset, "too short for its component subtype");
    } else if (!hdlr) {
      findings.Problem(mdia->path, mdia->offset, "no media handler 'hdlr'");
    }
    const FileAtom* minf = mdia->Child("minf");
    t.stbl = minf ? minf->Child("stbl") : nullptr;
    if (t.stbl)
      t.table = ReadSampleTable(source, *t.stbl, &findings);
    else
      findings.Problem(minf ? minf->path : mdia->path, minf ? minf->offset : mdia->offset,
                       "no sample table 'stbl'");
    movie.tracks.push_back(std::move(t));
  }

  const TrackReading* FirstTrack(FourCC subtype) const {
    for (const TrackReading& t : movie.tracks)
      if (t.handlerSubtype == subtype) return &t;
    return nullptr;
  }

  // The track `from` refers to with one of `types`, or without such a
  // reference the first track of `subtype`.
  const TrackReading* Referenced(const TrackReading& from, std::initializer_list<FourCC> types,
                                 FourCC subtype) {
    for (FourCC type : types) {
      const std::vector<std::uint32_t> ids = from.Referenced(type);
      if (ids.empty()) continue;
      if (const TrackReading* t = movie.Track(ids[0])) return t;
      const FileAtom* tref = from.trak->Child("tref");
      findings.Problem(tref->path, tref->offset,
                       "the " + PrintableCode(type) + " reference names track " +
                           std::to_string(ids[0]) + ", which the movie does not have");
      return nullptr;
    }
    return FirstTrack(subtype);
  }

  // The QT atom container of sample `index` of `track`.
  const QtAtomTree* ReadQtSample(const TrackReading& track, std::size_t index) {
    const FrameSample& s = track.table.samples[index];
    Bytes bytes;
    std::string err;
    const std::string path = track.trak->path + "/sample[" + std::to_string(index + 1) + "]";
    if (!source.Holds(s.offset, s.size)) return nullptr;  // a problem of the table
    if (!source.Read(s.offset, s.size, &bytes, &err)) {
      findings.Problem(path, s.offset, err);
      return nullptr;
    }
    movie.qtAtomContainers.push_back(ReadQtAtomTree(std::move(bytes), s.offset, path, &findings));
    return &movie.qtAtomContainers.back();
  }

  void DescribeQtvrTrack(const TrackReading& qtvr) {
    if (qtvr.table.descriptions.empty()) return;
    const SampleDescription& d = qtvr.table.descriptions[0];
    const std::string path = qtvr.stbl->Child("stsd")->path + "/" + CodeName(d.format);
    if (!(d.format == FourCC("qtvr"))) {
      findings.Problem(
          path, d.offset,
          "the QTVR track's sample description is " + PrintableCode(d.format) + ", not 'qtvr'");
      return;
    }
    movie.qtAtomContainers.push_back(ReadQtAtomTree(d.rest, d.offset + 16, path, &findings));
    const QtAtomTree& world = movie.qtAtomContainers.back();
    if (!world.Find("vrsc")) findings.Problem(path, d.offset, "no VR world header 'vrsc'");
    if (!world.Find("nloc")) findings.Problem(path, d.offset, "no node location 'nloc'");
    for (std::size_t i = 0; i < std::min(kMaxQtvrSamples, qtvr.table.samples.size()); ++i)
      ReadQtSample(qtvr, i);
  }

  void ReadObji(const QtAtomTree& sample, const QtAtomNode& obji) {
    if (obji.dataSize < kObjiSize) {
      findings.Problem(obji.path, obji.offset,
                       "'obji' holds " + Plural(obji.dataSize, "byte", "bytes") + ", not " +
                           std::to_string(kObjiSize));
      return;
    }
    if (obji.dataSize > kObjiSize)
      findings.Note(obji.path, obji.offset,
                    "'obji' holds " + Plural(obji.dataSize, "byte", "bytes") + "; the " +
                        std::to_string(obji.dataSize - kObjiSize) + " after the first " +
                        std::to_string(kObjiSize) + " are not read");
    ReadObjectInfo(sample.Data(obji), &movie.description.object);
  }

  const TrackReading* DescribeQtvr2() {
    ObjectDescription& d = movie.description;
    const FileAtom* moov = movie.atoms.Find("moov");
    const TrackReading* qtvr = FirstTrack("qtvr");
    const TrackReading* object = nullptr;
    if (qtvr) {
      DescribeQtvrTrack(*qtvr);
      object = Referenced(*qtvr, {"obje"}, "obje");
    } else {
      findings.Problem(moov->path, moov->offset, "no QTVR track (media handler 'qtvr')");
      object = FirstTrack("obje");
    }
    if (!object) {
      findings.Problem(moov->path, moov->offset, "no object track (media handler 'obje')");
      return FirstTrack("vide");
    }
    const TrackReading* image = Referenced(*object, {"imgt", "imtr"}, "vide");
    if (object->table.samples.empty()) {
      findings.Problem(object->trak->path, object->trak->offset, "the object track has no sample");
    } else if (const QtAtomTree* sample = ReadQtSample(*object, 0)) {
      if (const QtAtomNode* obji = sample->Find("obji")) {
        ReadObji(*sample, *obji);
        d.objectInfoPath = obji->path;
        d.objectInfoOffset = obji->offset;
      } else {
        findings.Problem(sample->path, sample->offset,
                         "the object sample holds no object information 'obji'");
      }
    }
    return image;
  }

  const TrackReading* DescribeQtvr1(const FileAtom* navg) {
    ObjectDescription& d = movie.description;
    const FileAtom* moov = movie.atoms.Find("moov");
    if (!navg) {
      findings.Problem(moov->path, moov->offset,
                       "no object description 'NAVG' in the movie's user data");
      return FirstTrack("vide");
    }
    Bytes body;
    if (!Body(*navg, &body)) return FirstTrack("vide");
    if (body.size() < kNavgSize) {
      findings.Problem(navg->path, navg->offset,
                       "'NAVG' holds " + Plural(body.size(), "byte", "bytes") + ", not " +
                           std::to_string(kNavgSize));
      return FirstTrack("vide");
    }
    NavgFields fields;
    ReadNavg(ByteReader(body), &fields);
    ObjectInfo& o = d.object;
    o.majorVersion = fields.versionNumber;
    o.columns = fields.numberOfColumns;
    o.rows = fields.numberOfRows;
    o.movieType = fields.movieType;
    o.fieldOfView = o.defaultFieldOfView = o.minFieldOfView =
        static_cast<float>(fields.fieldOfView);
    o.minPan = static_cast<float>(fields.startHPan);
    o.maxPan = static_cast<float>(fields.endHPan);
    o.minTilt = static_cast<float>(fields.startVPan);
    o.maxTilt = static_cast<float>(fields.endVPan);
    o.defaultPan = static_cast<float>(fields.initialHPan);
    o.defaultTilt = static_cast<float>(fields.initialVPan);
    o.viewDuration = static_cast<std::uint32_t>(std::max<std::uint16_t>(fields.loopSize, 1)) *
                     fields.frameDuration;
    if (fields.loopSize > 1) o.animationSettings |= animation::kAnimateViewFrames;
    // A full turn of pan wraps around, as QTVR 1.0 players do.
    if (std::fabs(o.maxPan - o.minPan) >= 360.0f) o.controlSettings |= control::kWrapPan;
    if (o.majorVersion != 1)
      findings.Note(navg->path, navg->offset,
                    "'NAVG' version " + std::to_string(o.majorVersion) + ", not 1");
    d.objectInfoPath = navg->path;
    d.objectInfoOffset = navg->offset;
    return FirstTrack("vide");
  }

  void DescribeImageTrack(const TrackReading& track) {
    ImageTrackInfo& image = movie.description.image;
    movie.description.hasImageTrack = true;
    image.trackId = track.trackId;
    image.path = track.trak->path;
    image.timeScale = track.timeScale;
    image.duration = track.table.duration;
    image.samples = track.table.samples;
    if (track.table.descriptions.empty()) return;
    const SampleDescription& d = track.table.descriptions[0];
    image.codec = d.format;
    image.codecConfig = CodecConfiguration(d.rest);
    VideoFields video;
    if (ReadVideoFields(ByteReader(d.rest), &video)) {
      image.width = video.width;
      image.height = video.height;
      image.depth = video.depth;
    } else {
      findings.Problem(track.stbl->Child("stsd")->path, d.offset,
                       "the image track's sample description is too short for a video one");
    }
  }

  // A problem unless the movie's controller type, read from `ctyp` (null
  // when there is none), is `expected`.
  void ExpectControllerType(FourCC expected, const FileAtom* ctyp, const FileAtom& moov) {
    const FourCC found = movie.description.controllerType;
    if (found == expected) return;
    if (ctyp)
      findings.Problem(
          ctyp->path, ctyp->offset,
          "controller type " + PrintableCode(found) + ", not " + PrintableCode(expected));
    else
      findings.Problem(moov.path, moov.offset,
                       "no controller type 'ctyp' in the movie's user data");
  }

  void Read() {
    ObjectDescription& d = movie.description;
    d.fileSize = source.Size();
    movie.atoms = ReadAtomTree(source, &findings);
    if (!movie.atoms.quickTime) {
      findings = Findings{};
      findings.Problem("the file", 0,
                       "not a QuickTime file: it does not begin with QuickTime atoms");
      d.kind = MovieKind::NotQuickTime;
      return;
    }
    d.kind = MovieKind::PlainQuickTime;
    const FileAtom* moov = movie.atoms.Find("moov");
    if (!moov) {
      findings.Problem("the file", 0, "no movie atom 'moov'");
      return;
    }
    ReadMovieHeader(*moov);
    for (const FileAtom* trak : moov->Children("trak")) ReadTrack(*trak);

    // Every user data atom of the movie is read, in file order, and the first
    // 'ctyp' and 'NAVG' found count: a program that appends its own user data
    // leaves the QuickTime VR items in a later one.
    const FileAtom* ctyp = nullptr;
    const FileAtom* navg = nullptr;
    const std::vector<const FileAtom*> userData = moov->Children("udta");
    for (const FileAtom* udta : userData) {
      if (!ctyp) ctyp = udta->Child("ctyp");
      if (!navg) navg = udta->Child("NAVG");
    }
    if (userData.size() > 1)
      findings.Note(userData[1]->path, userData[1]->offset,
                    std::to_string(userData.size()) +
                        " user data atoms 'udta' in the movie atom, where one is usual");
    Bytes body;
    if (ctyp && Body(*ctyp, &body)) {
      ByteReader r(body);
      d.controllerType = r.Code();
      if (!r.ok()) findings.Problem(ctyp->path, ctyp->offset, "too short for its controller type");
    }

    const bool objectTrack = FirstTrack("obje") != nullptr;
    const TrackReading* image = nullptr;
    if (d.controllerType == FourCC("qtvr") || (objectTrack && FirstTrack("qtvr"))) {
      if (!objectTrack) {
        findings.Note(ctyp->path, ctyp->offset,
                      "a QuickTime VR movie without an object track (a panorama)");
      } else {
        d.kind = MovieKind::Qtvr2Object;
        ExpectControllerType("qtvr", ctyp, *moov);
        image = DescribeQtvr2();
      }
    } else if (d.controllerType == FourCC("stna") || navg) {
      d.kind = MovieKind::Qtvr1Object;
      ExpectControllerType("stna", ctyp, *moov);
      image = DescribeQtvr1(navg);
    } else if (d.controllerType == FourCC("STpn")) {
      findings.Note(ctyp->path, ctyp->offset, "a QTVR 1.0 panorama, not an object movie");
    }
    if (d.kind != MovieKind::PlainQuickTime) {
      if (image)
        DescribeImageTrack(*image);
      else
        findings.Problem(moov->path, moov->offset, "no image track (a video track with the views)");
      CheckObjectMovie(source, d, &findings);
    } else if (const TrackReading* video = FirstTrack("vide")) {
      DescribeImageTrack(*video);
    }
  }
};

}  // namespace

std::vector<std::uint32_t> TrackReading::Referenced(FourCC type) const {
  for (const ReferencedTracks& r : references)
    if (r.type == type) return r.trackIds;
  return {};
}

const TrackReading* MovieReading::Track(std::uint32_t trackId) const {
  for (const TrackReading& t : tracks)
    if (t.trackId == trackId) return &t;
  return nullptr;
}

std::unique_ptr<MovieReading> ReadMovie(const ByteSource& source) {
  auto movie = std::make_unique<MovieReading>();
  Reader reader{source, *movie, {}};
  reader.Read();
  movie->description.problems = std::move(reader.findings.problems);
  movie->description.notes = std::move(reader.findings.notes);
  return movie;
}

}  // namespace ovix
