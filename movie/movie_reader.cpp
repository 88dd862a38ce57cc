/*
 * Turns the bytes of a source into a MovieReading in a fixed order: atom tree, movie header,
 * tracks, user data, then the kind of movie, its image track and its checks. One Reader per call
 * carries what these steps share: the movie being filled, the findings, and what is left of the
 * sample table budget. A part that cannot be read adds a finding and the reading goes on; only a
 * file that is not QuickTime or has no 'moov' ends it early. Tracks keep pointers into the atom
 * tree, so the tree must stay unchanged for as long as they are used.
 */
#include "movie/movie_reader.h"

#include "movie/atom_records.h"
#include "movie/byte_reader.h"
#include "movie/color_table.h"
#include "movie/fragments.h"
#include "movie/object_checks.h"
#include "movie/qtvr1_object.h"
#include "movie/qtvr2_object.h"
#include "text/plural.h"

namespace ovix {

namespace {

// ReadMovie fills this aggregate by position, so the order of the fields matters.
struct Reader {
  const ByteSource& source;
  MovieReading& movie;
  Findings findings;
  std::uint64_t sampleTableBudget = kSampleTableBudget;  // what the tracks' samples may still keep

  // Reads the record of `atom` into `out`: false when the body cannot be
  // read, a problem when it ends before the field `needed` does ("too short
  // for its `what`").
  template <typename Record>
  bool ReadRecord(const FileAtom& atom, Record* out, const char* needed, const char* what) {
    Bytes body;
    if (!ReadAtomBody(source, atom, &body, &findings)) return false;
    ByteReader r(body);
    ReadFields(r, out);
    // A short body is reported but still returns true, so callers go on to store what the record
    // holds.
    if (body.size() < FieldEnd(*out, needed))
      findings.Problem(atom.path, atom.offset, std::string("too short for its ") + what);
    return true;
  }

  void ReadMovieHeader(const FileAtom& moov) {
    const FileAtom* mvhd = moov.Child("mvhd");
    if (!mvhd) {
      findings.Problem(moov.path, moov.offset, "no movie header 'mvhd'");
      return;
    }
    MvhdFields f;
    if (!ReadRecord(*mvhd, &f, "duration", "time scale and duration")) return;
    movie.description.movieTimeScale = f.timeScale;
    movie.description.movieDuration = f.duration;
  }

  // The entries of an edit list that its bytes hold.
  void ReadEdits(const FileAtom& elst, std::vector<EditEntry>* out) {
    Bytes body;
    if (!ReadAtomBody(source, elst, &body, &findings)) return;
    ByteReader r(body);
    FieldReader reader(r);
    ElstFields f;
    // The table is read through a FieldReader of our own, because the declared count and the room
    // for entries are asked of it afterwards. Entries that fit are kept even when more were
    // declared.
    ElstFields::Table(reader, f);
    if (reader.declaredEntries() > reader.entryRoom())
      findings.Problem(elst.path, elst.offset,
                       "says " + Plural(reader.declaredEntries(), "edit", "edits") + ", but its " +
                           Plural(reader.entryBytes(), "byte holds", "bytes hold") + " " +
                           std::to_string(reader.entryRoom()));
    *out = std::move(f.entries);
  }

  // The samples of the track's movie fragments after those of its table,
  // within what a reader keeps.
  void ReadFragments(const FileAtom& moov, TrackReading* t) {
    // Works on a copy of the track's tables, so that the track keeps its own samples and duration
    // if the fragments turn out to need too much.
    const SampleList::Tables* kept = t->table.samples.tables();
    SampleList::Tables tables = kept ? *kept : SampleList::Tables{};
    const std::uint64_t before = t->table.samples.KeptBytes();
    std::uint64_t duration = t->table.duration;
    // The fault is only stored here. DescribeImageTrack makes it a problem, so a fault in another
    // track's fragments is not reported by this reader.
    t->fragmentFault =
        AddFragmentSamples(source, movie.atoms, moov, t->trackId, kMaxSamples, &tables, &duration);
    // No sample was added: the track's table stands as it is, with any fault already stored.
    if (tables.count == (kept ? kept->count : 0)) return;
    SampleList samples(std::move(tables));
    // Only the growth counts against the budget, since ReadSampleTable was given the same budget
    // for the table's own samples. If the list kept 1000 bytes before and keeps 1600 now, 600 must
    // fit in what is left.
    if (samples.KeptBytes() - before > sampleTableBudget) {
      t->fragmentFault = "need more than the " + std::to_string(kSampleTableBudget) +
                         " bytes a reader keeps for the sample tables of one movie";
      return;
    }
    sampleTableBudget -= samples.KeptBytes() - before;
    t->table.samples = std::move(samples);
    t->table.duration = duration;
  }

  // Adds a track whatever is missing from it, so the tracks stay in file order. The track ID is
  // read before the fragments, which are matched by it.
  void ReadTrack(const FileAtom& moov, const FileAtom& trak) {
    TrackReading t;
    t.trak = &trak;
    if (const FileAtom* tkhd = trak.Child("tkhd")) {
      TkhdFields f;
      if (ReadRecord(*tkhd, &f, "track_id", "track ID")) t.trackId = f.trackId;
    } else {
      findings.Problem(trak.path, trak.offset, "no track header 'tkhd'");
    }
    if (const FileAtom* tref = trak.Child("tref")) {
      for (const FileAtom& ref : tref->children) {
        // Each child's type is the kind of reference and its body the list of track IDs. An
        // unreadable body leaves a reference with no IDs.
        ReferencedTracks reference{ref.type, {}};
        TrackReferenceFields f;
        Bytes body;
        if (ReadAtomBody(source, ref, &body, &findings)) {
          ByteReader r(body);
          ReadFields(r, &f);
        }
        for (const TrackIdEntry& e : f.trackIds) reference.trackIds.push_back(e.trackId);
        t.references.push_back(std::move(reference));
      }
    }
    if (const FileAtom* edts = trak.Child("edts"))
      if (const FileAtom* elst = edts->Child("elst")) ReadEdits(*elst, &t.edits);
    const FileAtom* mdia = trak.Child("mdia");
    if (!mdia) {
      findings.Problem(trak.path, trak.offset, "no media atom 'mdia'");
      movie.tracks.push_back(std::move(t));
      return;
    }
    // The media's duration is not kept: the track's is the sum of its sample durations.
    if (const FileAtom* mdhd = mdia->Child("mdhd")) {
      MdhdFields f;
      if (ReadRecord(*mdhd, &f, "duration", "time scale and duration")) t.timeScale = f.timeScale;
    } else {
      findings.Problem(mdia->path, mdia->offset, "no media header 'mdhd'");
    }
    if (const FileAtom* hdlr = mdia->Child("hdlr")) {
      HdlrFields f;
      if (ReadRecord(*hdlr, &f, "component_subtype", "component subtype"))
        t.handlerSubtype = f.componentSubtype;
    } else {
      findings.Problem(mdia->path, mdia->offset, "no media handler 'hdlr'");
    }
    const FileAtom* minf = mdia->Child("minf");
    t.stbl = minf ? minf->Child("stbl") : nullptr;
    if (t.stbl) {
      t.table = ReadSampleTable(source, *t.stbl, &findings, &sampleTableBudget);
      // Must follow ReadSampleTable: the fragments' samples continue the list it made.
      if (IsFragmented(movie.atoms, moov)) ReadFragments(moov, &t);
    } else
      findings.Problem(minf ? minf->path : mdia->path, minf ? minf->offset : mdia->offset,
                       "no sample table 'stbl'");
    movie.tracks.push_back(std::move(t));
  }

  void DescribeImageTrack(const TrackReading& track) {
    ImageTrackInfo& image = movie.description.image;
    movie.description.hasImageTrack = true;
    image.trackId = track.trackId;
    image.path = track.trak->path;
    image.timeScale = track.timeScale;
    image.edits = track.edits;
    image.duration = track.table.duration;
    image.samples = track.table.samples;
    if (!track.fragmentFault.empty())
      findings.Problem(track.trak->path, track.trak->offset,
                       "the image track's samples are in fragments that " + track.fragmentFault);
    // Without a sample description the track still counts as the image track, but codec, size and
    // palette keep their defaults.
    if (track.table.descriptions.empty()) return;
    const SampleDescription& d = track.table.descriptions[0];
    image.codec = d.format;
    VideoExtensions extensions = ReadVideoExtensions(d.rest);
    image.codecConfig = std::move(extensions.config);
    image.objectType = extensions.objectType;
    VideoFields video;
    if (ReadVideoFields(ByteReader(d.rest), &video)) {
      image.width = video.width;
      image.height = video.height;
      image.depth = video.depth;
      // Whatever follows the fixed video fields is handed to the colour table. The size test keeps
      // the unsigned subtraction from wrapping; a description of exactly kVideoFieldsSize bytes
      // passes on 0 bytes.
      if (d.rest.size() >= kVideoFieldsSize)
        image.palette = ColorTable(
            video.depth, video.colorTableId,
            ByteReader(d.rest.data() + kVideoFieldsSize, d.rest.size() - kVideoFieldsSize));
    } else {
      // The sample table is not null here, because descriptions are filled only when one was
      // found.
      findings.Problem(track.stbl->Child("stsd")->path, d.offset,
                       "the image track's sample description is too short for a video one");
    }
  }

  // A problem unless the movie's controller type, read from `ctyp` (null
  // when there is none), is `expected`.
  void ExpectControllerType(FourCC expected, const FileAtom* ctyp, const FileAtom& moov) {
    // The kind of movie may have been decided on other evidence than the controller type. A movie
    // with 'NAVG' and controller type 'STpn', for example, is taken as a QTVR 1.0 object and gets
    // a problem here for not being 'stna'.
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
      // Drops what the atom walk found: in a file of another format those findings mean nothing,
      // and the one problem below replaces them.
      findings = Findings{};
      findings.Problem("the file", 0,
                       "not a QuickTime file: it does not begin with QuickTime atoms");
      d.kind = MovieKind::NotQuickTime;
      return;
    }
    // The kind until the tracks and user data show an object movie; it stays so when 'moov' is
    // missing.
    d.kind = MovieKind::PlainQuickTime;
    const FileAtom* moov = movie.atoms.Find("moov");
    if (!moov) {
      findings.Problem("the file", 0, "no movie atom 'moov'");
      return;
    }
    ReadMovieHeader(*moov);
    // All tracks are read before any is looked up: adding one may move the others in memory and
    // leave a pointer from FirstTrack dangling.
    for (const FileAtom* trak : moov->Children("trak")) ReadTrack(*moov, *trak);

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
    CtypFields controller;
    if (ctyp && ReadRecord(*ctyp, &controller, "controller_type", "controller type"))
      d.controllerType = controller.controllerType;

    const bool objectTrack = movie.FirstTrack("obje") != nullptr;
    const TrackReading* image = nullptr;
    // An object track together with a 'qtvr' track is enough, so a missing or different controller
    // type is reported rather than hiding the object.
    if (d.controllerType == FourCC("qtvr") || (objectTrack && movie.FirstTrack("qtvr"))) {
      if (!objectTrack) {
        // Without an object track only the controller type can lead here, and it was read from
        // `ctyp`, which is therefore not null. The kind stays PlainQuickTime.
        findings.Note(ctyp->path, ctyp->offset,
                      "a QuickTime VR movie without an object track (a panorama)");
      } else {
        d.kind = MovieKind::Qtvr2Object;
        ExpectControllerType("qtvr", ctyp, *moov);
        image = DescribeQtvr2Object(source, movie, &findings);
      }
    } else if (d.controllerType == FourCC("stna") || navg) {
      d.kind = MovieKind::Qtvr1Object;
      ExpectControllerType("stna", ctyp, *moov);
      // `navg` is null when the controller type alone led here.
      image = DescribeQtvr1Object(source, movie, navg, &findings);
    } else if (d.controllerType == FourCC("STpn")) {
      findings.Note(ctyp->path, ctyp->offset, "a QTVR 1.0 panorama, not an object movie");
    }
    if (d.kind != MovieKind::PlainQuickTime) {
      if (image)
        DescribeImageTrack(*image);
      else
        findings.Problem(moov->path, moov->offset, "no image track (a video track with the views)");
      // The order matters: the view map is built from the object fields and the image track
      // described above, and the checks then read the map. Both run without an image track too.
      d.views = ViewMap(d);
      CheckObjectMovie(source, d, &findings);
    } else if (const TrackReading* video = movie.FirstTrack("vide")) {
      // Plain movies and panoramas alike are described by their first video track, with no view
      // map and no object checks.
      DescribeImageTrack(*video);
    }
  }
};

}  // namespace

std::vector<std::uint32_t> TrackReading::Referenced(FourCC type) const {
  // Only the first reference of the type counts; a later one of the same type is not merged in.
  for (const ReferencedTracks& r : references)
    if (r.type == type) return r.trackIds;
  return {};
}

const TrackReading* MovieReading::Track(std::uint32_t trackId) const {
  // The first track wins when IDs repeat. A track whose header could not be read has ID 0, so
  // looking up 0 may find one.
  for (const TrackReading& t : tracks)
    if (t.trackId == trackId) return &t;
  return nullptr;
}

const TrackReading* MovieReading::FirstTrack(FourCC subtype) const {
  for (const TrackReading& t : tracks)
    if (t.handlerSubtype == subtype) return &t;
  return nullptr;
}

std::unique_ptr<MovieReading> ReadMovie(const ByteSource& source) {
  auto movie = std::make_unique<MovieReading>();
  Reader reader{source, *movie, {}, kSampleTableBudget};
  reader.Read();
  // Reached after the early returns of Read as well, so the description receives the findings in
  // every case.
  movie->description.problems = std::move(reader.findings.problems);
  movie->description.notes = std::move(reader.findings.notes);
  return movie;
}

}  // namespace ovix
