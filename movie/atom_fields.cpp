/*
 * Turns an atom's bytes into a named field list by looking its type up in a table of listers and
 * running the match over a reader. File atoms and QT atoms have separate tables and entry points.
 * Most listers walk one record's field table; 'stsd' has its own, because its entries vary in size
 * and kind.
 */
#include "movie/atom_fields.h"

namespace ovix {

namespace {

using Lister = void (*)(ByteReader, AtomFields*, std::size_t maxRows);

// 'stsd': each entry's header, and the video fields of a video entry.
void ListStsd(ByteReader r, AtomFields* out, std::size_t maxRows) {
  FieldLister d(r, out, maxRows);
  StsdFields stsd;
  // Must run before the walk below, which needs `r` to stand at the first entry.
  StsdFields::Table(d, stsd);
  const auto list = [&](std::uint32_t i, ByteReader entry, bool whole) {
    FieldLister e(entry, out, maxRows);
    // The walk counts from 0 and the names from 1, so the first entry's fields start with
    // "entry[1].".
    e.SetPrefix("entry[" + std::to_string(i + 1) + "].");
    SampleEntryHeader header;
    SampleEntryHeader::Table(e, header);
    // The header takes 16 bytes and the video fields 70, so an entry below 86 bytes lists its
    // header alone.
    if (whole && header.size >= RecordSize<SampleEntryHeader>() + RecordSize<VideoFields>() &&
        !(header.format == FourCC("qtvr")) && !(header.format == FourCC("\0\0\0\0"))) {
      VideoFields video;
      VideoFields::Table(e, video);
    }
  };
  // The smaller of the two counts never exceeds the 32-bit `entryCount`, so the cast loses
  // nothing: 5 entries with `maxRows` 2 walk 2.
  WalkSampleEntries(
      r, static_cast<std::uint32_t>(std::min<std::uint64_t>(stsd.entryCount, maxRows)),
      [&](std::uint32_t i, ByteReader entry, const SampleEntryHeader&) { list(i, entry, true); },
      // A broken entry's header is listed too: it says what is wrong.
      [&](std::uint32_t i, const SampleEntryHeader&) {
        // The declared size can't bound this entry, so its reader takes all the bytes left, and
        // `false` keeps the video fields out.
        list(i, ByteReader(r.here(), r.remaining()), false);
      });
  d.Finish();
}

struct KnownAtom {
  FourCC type;
  Lister list;
};

// The file atoms whose fields a listing shows, and the QT atoms.
const KnownAtom kFileAtoms[] = {
    {"ftyp", ListFields<FtypFields>},
    {"mvhd", ListFields<MvhdFields>},
    {"tkhd", ListFields<TkhdFields>},
    {"mdhd", ListFields<MdhdFields>},
    {"hdlr", ListFields<HdlrFields>},
    {"vmhd", ListFields<VmhdFields>},
    {"gmin", ListFields<GminFields>},
    {"elst", ListFields<ElstFields>},
    {"dref", ListFields<DrefFields>},
    {"stsd", ListStsd},
    {"stts", ListFields<SttsFields>},
    {"stsc", ListFields<StscFields>},
    {"stsz", ListFields<StszFields>},
    {"stco", ListFields<StcoFields>},
    {"co64", ListFields<Co64Fields>},
    {"stss", ListFields<StssFields>},
    {"ctts", ListFields<CttsFields>},
    {"ctyp", ListFields<CtypFields>},
    {"trex", ListFields<TrexFields>},
    {"tfhd", ListFields<TfhdFields>},
    {"tfdt", ListFields<TfdtFields>},
    {"trun", ListFields<TrunFields>},
    {"NAVG", ListFields<NavgFields>},
};
const KnownAtom kQtAtoms[] = {{"vrsc", ListFields<VrscFields>},
                              {"nloc", ListFields<NlocFields>},
                              {"ndhd", ListFields<NdhdFields>},
                              {"obji", ListFields<ObjiFields>}};

// The lister of `type` in `known`, or null.
template <std::size_t N>
Lister Find(const KnownAtom (&known)[N], FourCC type) {
  for (const KnownAtom& a : known)
    if (a.type == type) return a.list;
  return nullptr;
}

// Every reference type lists track IDs.
Lister FileAtomLister(FourCC type, FourCC parentType) {
  // The parent is tested first, so under 'tref' every type has a lister, even one absent from the
  // table.
  return parentType == FourCC("tref") ? ListFields<TrackReferenceFields> : Find(kFileAtoms, type);
}

}  // namespace

bool KnowsFileAtom(FourCC type, FourCC parentType) {
  return FileAtomLister(type, parentType) != nullptr;
}

AtomFields DecodeFileAtom(FourCC type, FourCC parentType, const Bytes& body, std::size_t maxRows) {
  AtomFields out;
  // An unknown type leaves `out` as constructed.
  if (const Lister list = FileAtomLister(type, parentType)) list(ByteReader(body), &out, maxRows);
  return out;
}

AtomFields DecodeQtAtom(FourCC type, ByteReader data) {
  AtomFields out;
  // None of the QT records has a row table, so the limit of 0 cuts nothing.
  if (const Lister list = Find(kQtAtoms, type)) list(data, &out, 0);
  return out;
}

}  // namespace ovix
