#include "movie/atom_fields.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <type_traits>
#include <variant>

#include "movie/sample_table.h"

namespace ovix {

namespace {

std::string Hex(std::uint64_t v, int digits) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << v;
  return s.str();
}

std::string RealText(double v) {
  std::ostringstream s;
  s << std::setprecision(9) << v;
  return s.str();
}

class Decoder {
 public:
  /// Fills `out` from `r`, with at most `maxRows` rows of each table.
  Decoder(ByteReader r, AtomFields* out, std::size_t maxRows = 0)
      : m_r(r), m_out(out), m_maxRows(maxRows) {
    m_out->known = true;
  }

  void U16(const char* name) { Number(name, m_r.U16()); }
  void S16(const char* name) { Number(name, m_r.S16()); }
  void U32(const char* name) { Number(name, m_r.U32()); }
  void Flags(const char* name, int bytes) {
    const std::uint64_t v = bytes == 2 ? m_r.U16() : bytes == 3 ? m_r.U24() : m_r.U32();
    Text(name, Hex(v, 2 * bytes));
  }
  void Code(const char* name) { Text(name, CodeName(m_r.Code())); }
  void Fixed16_16(const char* name) { Real(name, m_r.Fixed16_16()); }
  void Fixed8_8(const char* name) { Real(name, m_r.Fixed8_8()); }
  void F32(const char* name) { Real(name, m_r.F32()); }
  void VersionFlags() {
    m_version = m_r.U8();
    Number("version", m_version);
    Flags("flags", 3);
  }
  /// A 32-bit field in version 0, a 64-bit one in version 1.
  void Wide(const char* name) { Unsigned(name, m_version == 1 ? m_r.U64() : m_r.U32()); }
  void Matrix() {
    std::string m;
    for (int i = 0; i < 9; ++i) {
      const double v = i % 3 == 2 ? m_r.Fixed2_30() : m_r.Fixed16_16();
      m += (i ? " " : "") + RealText(v);
    }
    Text("matrix", "[" + m + "]");
  }
  void Skip(std::size_t n) { m_r.Skip(n); }
  void Name(const char* name) {
    // QuickTime counts the name; MP4 ends it with a zero byte.
    const std::size_t left = m_r.remaining();
    if (left == 0) return;
    const std::uint8_t* p = m_r.here();
    std::string s;
    const std::size_t counted = std::size_t{p[0]} + 1;
    if (counted <= left &&
        std::all_of(p + counted, p + left, [](std::uint8_t b) { return b == 0; })) {
      s = m_r.Counted();
      m_r.Skip(left - counted);
    } else {
      s.assign(reinterpret_cast<const char*>(p),
               static_cast<std::size_t>(std::find(p, p + left, 0) - p));
      m_r.Skip(left);
    }
    Text(name, s);
  }
  std::uint32_t Count(const char* name) {
    const std::uint32_t n = m_r.U32();
    Number(name, n);
    return n;
  }
  void Table(const char* name, std::vector<std::string> columns, std::vector<int> widths,
             std::uint64_t count, bool signedColumn2 = false) {
    AtomTable t{name, std::move(columns), {}, count};
    std::size_t rowBytes = 0;
    for (int w : widths) rowBytes += static_cast<std::size_t>(w);
    const std::uint64_t room = rowBytes ? m_r.remaining() / rowBytes : 0;
    const std::uint64_t shown = std::min<std::uint64_t>({count, room, m_maxRows});
    for (std::uint64_t i = 0; i < shown; ++i) {
      std::vector<std::int64_t> row;
      for (std::size_t c = 0; c < widths.size(); ++c) {
        const std::uint64_t v = widths[c] == 8 ? m_r.U64() : m_r.U32();
        row.push_back(signedColumn2 && c == 1 ? static_cast<std::int32_t>(v)
                                              : static_cast<std::int64_t>(v));
      }
      t.rows.push_back(std::move(row));
    }
    if (count > room) m_out->truncated = true;
    m_out->tables.push_back(std::move(t));
  }
  int version() const { return m_version; }
  std::size_t maxRows() const { return m_maxRows; }
  ByteReader& reader() { return m_r; }
  void Finish() {
    if (!m_r.ok()) m_out->truncated = true;
  }
  // The fields read so far, added while the reader has not run out of bytes.
  void Text(const std::string& name, std::string value) { Add(name, std::move(value), false); }
  void Number(const std::string& name, std::int64_t v) { Add(name, std::to_string(v), true); }
  void Unsigned(const std::string& name, std::uint64_t v) { Add(name, std::to_string(v), true); }
  void Real(const std::string& name, double v) { Add(name, RealText(v), true); }

 private:
  void Add(const std::string& name, std::string value, bool number) {
    if (m_r.ok()) m_out->fields.push_back({name, std::move(value), number});
  }

  ByteReader m_r;
  AtomFields* m_out;
  std::size_t m_maxRows;
  int m_version = 0;
};

// A field of a record that both the movie reader and the listing take from
// the file: its name in the listing and its member. A float is stored as a
// 32-bit float, a double as 16.16 fixed point.
template <typename Record>
struct RecordField {
  const char* name;
  std::variant<std::uint16_t Record::*, std::uint32_t Record::*, float Record::*, double Record::*>
      member;
  bool flags = false;  // listed in hex
};

// The 'obji' fields in file order.
const RecordField<ObjectInfo> kObjiFields[] = {
    {"majorVersion", &ObjectInfo::majorVersion},
    {"minorVersion", &ObjectInfo::minorVersion},
    {"movieType", &ObjectInfo::movieType},
    {"viewStateCount", &ObjectInfo::viewStateCount},
    {"defaultViewState", &ObjectInfo::defaultViewState},
    {"mouseDownViewState", &ObjectInfo::mouseDownViewState},
    {"viewDuration", &ObjectInfo::viewDuration},
    {"columns", &ObjectInfo::columns},
    {"rows", &ObjectInfo::rows},
    {"mouseMotionScale", &ObjectInfo::mouseMotionScale},
    {"minPan", &ObjectInfo::minPan},
    {"maxPan", &ObjectInfo::maxPan},
    {"defaultPan", &ObjectInfo::defaultPan},
    {"minTilt", &ObjectInfo::minTilt},
    {"maxTilt", &ObjectInfo::maxTilt},
    {"defaultTilt", &ObjectInfo::defaultTilt},
    {"minFieldOfView", &ObjectInfo::minFieldOfView},
    {"fieldOfView", &ObjectInfo::fieldOfView},
    {"defaultFieldOfView", &ObjectInfo::defaultFieldOfView},
    {"defaultViewCenterH", &ObjectInfo::defaultViewCenterH},
    {"defaultViewCenterV", &ObjectInfo::defaultViewCenterV},
    {"viewRate", &ObjectInfo::viewRate},
    {"frameRate", &ObjectInfo::frameRate},
    {"animationSettings", &ObjectInfo::animationSettings, true},
    {"controlSettings", &ObjectInfo::controlSettings, true},
};

// The 'NAVG' fields in file order.
const RecordField<NavgFields> kNavgFields[] = {
    {"versionNumber", &NavgFields::versionNumber},
    {"numberOfColumns", &NavgFields::numberOfColumns},
    {"numberOfRows", &NavgFields::numberOfRows},
    {"reserved1", &NavgFields::reserved1},
    {"loopSize", &NavgFields::loopSize},
    {"frameDuration", &NavgFields::frameDuration},
    {"movieType", &NavgFields::movieType},
    {"loopTicks", &NavgFields::loopTicks},
    {"fieldOfView", &NavgFields::fieldOfView},
    {"startHPan", &NavgFields::startHPan},
    {"endHPan", &NavgFields::endHPan},
    {"endVPan", &NavgFields::endVPan},
    {"startVPan", &NavgFields::startVPan},
    {"initialHPan", &NavgFields::initialHPan},
    {"initialVPan", &NavgFields::initialVPan},
    {"reserved2", &NavgFields::reserved2},
};

void ReadField(ByteReader& r, std::uint16_t* v) { *v = r.U16(); }
void ReadField(ByteReader& r, std::uint32_t* v) { *v = r.U32(); }
void ReadField(ByteReader& r, float* v) { *v = r.F32(); }
void ReadField(ByteReader& r, double* v) { *v = r.Fixed16_16(); }

template <typename Record, std::size_t N>
bool ReadRecord(ByteReader r, const RecordField<Record> (&fields)[N], Record* out) {
  for (const RecordField<Record>& f : fields)
    std::visit([&](auto member) { ReadField(r, &(out->*member)); }, f.member);
  return r.ok();
}

// Lists the fields of a record as they are read.
template <typename Record, std::size_t N>
void ListRecord(Decoder& d, const RecordField<Record> (&fields)[N]) {
  Record record;
  for (const RecordField<Record>& f : fields)
    std::visit(
        [&](auto member) {
          auto& v = record.*member;
          ReadField(d.reader(), &v);
          if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(v)>>)
            d.Real(f.name, v);
          else if (f.flags)
            d.Text(f.name, Hex(v, 2 * sizeof v));
          else
            d.Number(f.name, v);
        },
        f.member);
}

void Obji(Decoder& d) { ListRecord(d, kObjiFields); }
void Navg(Decoder& d) { ListRecord(d, kNavgFields); }

void Stsd(Decoder& d) {
  d.VersionFlags();
  const std::uint32_t count = d.Count("entry_count");
  ByteReader& r = d.reader();
  for (std::uint32_t i = 0; i < count && i < d.maxRows() && r.remaining() >= kSampleEntryHeaderSize;
       ++i) {
    const std::string p = "entry[" + std::to_string(i + 1) + "].";
    ByteReader entry(r.here(), r.remaining());
    const SampleEntryHeader header = ReadSampleEntryHeader(entry);
    d.Number(p + "size", header.size);
    d.Text(p + "data_format", CodeName(header.format));
    d.Number(p + "data_reference_index", header.dataReferenceIndex);
    if (header.size < kSampleEntryHeaderSize || header.size > r.remaining()) break;
    // A video entry: its fields follow the header.
    if (header.size >= kSampleEntryHeaderSize + kVideoFieldsSize &&
        !(header.format == FourCC("qtvr")) && !(header.format == FourCC("\0\0\0\0"))) {
      VideoFields video;
      ReadVideoFields(entry, &video);
      d.Number(p + "width", video.width);
      d.Number(p + "height", video.height);
      d.Real(p + "horizontal_resolution", video.horizontalResolution);
      d.Real(p + "vertical_resolution", video.verticalResolution);
      d.Number(p + "frame_count", video.frameCount);
      d.Text(p + "compressor_name", video.compressorName);
      d.Number(p + "depth", video.depth);
      d.Number(p + "color_table_id", video.colorTableId);
    }
    r.Skip(header.size);
  }
}

// Every reference type lists track IDs.
void TrackIds(Decoder& d) { d.Table("track_ids", {"track_id"}, {4}, d.reader().remaining() / 4); }

void Ftyp(Decoder& d) {
  d.Code("major_brand");
  d.U32("minor_version");
  std::string brands;
  while (d.reader().remaining() >= 4)
    brands += (brands.empty() ? "" : " ") + CodeName(d.reader().Code());
  d.Text("compatible_brands", brands);
}

void Mvhd(Decoder& d) {
  d.VersionFlags();
  d.Wide("creation_time");
  d.Wide("modification_time");
  d.U32("time_scale");
  d.Wide("duration");
  d.Fixed16_16("preferred_rate");
  d.Fixed8_8("preferred_volume");
  d.Skip(10);
  d.Matrix();
  for (const char* name : {"preview_time", "preview_duration", "poster_time", "selection_time",
                           "selection_duration", "current_time", "next_track_id"})
    d.U32(name);
}

void Tkhd(Decoder& d) {
  d.VersionFlags();
  d.Wide("creation_time");
  d.Wide("modification_time");
  d.U32("track_id");
  d.Skip(4);
  d.Wide("duration");
  d.Skip(8);
  d.S16("layer");
  d.S16("alternate_group");
  d.Fixed8_8("volume");
  d.Skip(2);
  d.Matrix();
  d.Fixed16_16("width");
  d.Fixed16_16("height");
}

void Mdhd(Decoder& d) {
  d.VersionFlags();
  d.Wide("creation_time");
  d.Wide("modification_time");
  d.U32("time_scale");
  d.Wide("duration");
  d.U16("language");
  d.U16("quality");
}

void Hdlr(Decoder& d) {
  d.VersionFlags();
  d.Code("component_type");
  d.Code("component_subtype");
  d.Code("component_manufacturer");
  d.Flags("component_flags", 4);
  d.Flags("component_flags_mask", 4);
  d.Name("component_name");
}

void Vmhd(Decoder& d) {
  d.VersionFlags();
  d.Flags("graphics_mode", 2);
  d.U16("opcolor_red");
  d.U16("opcolor_green");
  d.U16("opcolor_blue");
}

void Gmin(Decoder& d) {
  Vmhd(d);
  d.S16("balance");
}

void Elst(Decoder& d) {
  d.VersionFlags();
  const std::uint32_t n = d.Count("entry_count");
  if (d.version() == 1)
    d.Table("entries", {"track_duration", "media_time", "media_rate"}, {8, 8, 4}, n);
  else
    d.Table("entries", {"track_duration", "media_time", "media_rate"}, {4, 4, 4}, n, true);
}

void Dref(Decoder& d) {
  d.VersionFlags();
  d.Count("entry_count");
}

void Stts(Decoder& d) {
  d.VersionFlags();
  d.Table("entries", {"sample_count", "sample_duration"}, {4, 4}, d.Count("entry_count"));
}

void Stsc(Decoder& d) {
  d.VersionFlags();
  d.Table("entries", {"first_chunk", "samples_per_chunk", "sample_description_id"}, {4, 4, 4},
          d.Count("entry_count"));
}

void Stsz(Decoder& d) {
  d.VersionFlags();
  const std::uint32_t size = d.Count("sample_size");
  const std::uint32_t n = d.Count("sample_count");
  if (size == 0) d.Table("entries", {"entry_size"}, {4}, n);
}

void Stco(Decoder& d) {
  d.VersionFlags();
  d.Table("entries", {"chunk_offset"}, {4}, d.Count("entry_count"));
}

void Co64(Decoder& d) {
  d.VersionFlags();
  d.Table("entries", {"chunk_offset"}, {8}, d.Count("entry_count"));
}

void Stss(Decoder& d) {
  d.VersionFlags();
  d.Table("entries", {"sample_number"}, {4}, d.Count("entry_count"));
}

void Ctyp(Decoder& d) { d.Code("controller_type"); }

void Vrsc(Decoder& d) {
  d.U16("majorVersion");
  d.U16("minorVersion");
  d.U32("nameAtomID");
  d.U32("defaultNodeID");
  d.Flags("vrWorldFlags", 4);
}

void Nloc(Decoder& d) {
  d.U16("majorVersion");
  d.U16("minorVersion");
  d.Code("nodeType");
  d.Flags("locationFlags", 4);
  d.U32("locationData");
}

void Ndhd(Decoder& d) {
  d.U16("majorVersion");
  d.U16("minorVersion");
  d.Code("nodeType");
  d.U32("nodeID");
  d.U32("nameAtomID");
  d.U32("commentAtomID");
}

using FieldDecoder = void (*)(Decoder&);

struct KnownAtom {
  FourCC type;
  FieldDecoder decode;
};

// The file atoms whose fields a listing shows, and the QT atoms.
constexpr KnownAtom kFileAtoms[] = {
    {"ftyp", Ftyp}, {"mvhd", Mvhd}, {"tkhd", Tkhd}, {"mdhd", Mdhd}, {"hdlr", Hdlr}, {"vmhd", Vmhd},
    {"gmin", Gmin}, {"elst", Elst}, {"dref", Dref}, {"stsd", Stsd}, {"stts", Stts}, {"stsc", Stsc},
    {"stsz", Stsz}, {"stco", Stco}, {"co64", Co64}, {"stss", Stss}, {"ctyp", Ctyp}, {"NAVG", Navg}};
constexpr KnownAtom kQtAtoms[] = {{"vrsc", Vrsc}, {"nloc", Nloc}, {"ndhd", Ndhd}, {"obji", Obji}};

// The decoder of `type` in `known`, or null.
template <std::size_t N>
FieldDecoder Find(const KnownAtom (&known)[N], FourCC type) {
  for (const KnownAtom& a : known)
    if (a.type == type) return a.decode;
  return nullptr;
}

FieldDecoder FileAtomDecoder(FourCC type, FourCC parentType) {
  return parentType == FourCC("tref") ? TrackIds : Find(kFileAtoms, type);
}

}  // namespace

bool ReadObjectInfo(ByteReader data, ObjectInfo* out) { return ReadRecord(data, kObjiFields, out); }

bool ReadNavg(ByteReader body, NavgFields* out) { return ReadRecord(body, kNavgFields, out); }

bool KnowsFileAtom(FourCC type, FourCC parentType) {
  return FileAtomDecoder(type, parentType) != nullptr;
}

AtomFields DecodeFileAtom(FourCC type, FourCC parentType, const Bytes& body, std::size_t maxRows) {
  AtomFields out;
  if (const FieldDecoder decode = FileAtomDecoder(type, parentType)) {
    Decoder d(ByteReader(body), &out, maxRows);
    decode(d);
    d.Finish();
  }
  return out;
}

AtomFields DecodeQtAtom(FourCC type, ByteReader data) {
  AtomFields out;
  if (const FieldDecoder decode = Find(kQtAtoms, type)) {
    Decoder d(data, &out);
    decode(d);
    d.Finish();
  }
  return out;
}

}  // namespace ovix
