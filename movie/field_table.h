#pragma once
// The walkers of a record's field table. Each record type (TkhdFields,
// ObjiFields, ...) names its fields once, in file order, in a static
//
//   template <typename Walk, typename Self> static void Table(Walk& w, Self& r)
//
// that calls one walker method per field: the field's kind is the method,
// its width follows from the kind, its name is the listing's name (null:
// written and read, never listed). The same table then writes the record
// (FieldWriter), reads it (FieldReader), lists it (FieldLister) and measures
// it (FieldSize). Sizes and counts come from the walk, never typed by hand.
// A field that only some flags bring is walked under an `if` on the flags:
// the record's own, or, in a table of entries, the walker's flags(), those
// of the record the entries belong to.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/byte_reader.h"
#include "movie/byte_writer.h"

namespace ovix {

/// The name of a field that is written and read but not listed.
constexpr const char* kUnlisted = nullptr;

/// A 3 x 3 transformation matrix as stored: a b u / c d v / x y w, with
/// u, v and w in 2.30 fixed point and the others in 16.16 (the last column
/// is every third value).
using Matrix = std::array<std::int32_t, 9>;
/// The identity transformation: 1.0 on the diagonal.
constexpr Matrix kIdentityMatrix = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

/// 1.0 in 16.16 fixed point, as rates are stored.
constexpr std::uint32_t kFixedOne = 0x00010000;

struct AtomField {
  std::string name;
  std::string value;
  /// Whether `value` is a number ("42", "-0.5", "nan"); else it is text
  /// ("jpeg", "0x00000019", "[1 0 0 0 1 0 0 0 1]").
  bool number = true;
};

/// A table of numbers; only the first rows are kept, `total` says how many there are.
struct AtomTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<std::int64_t>> rows;
  std::uint64_t total = 0;
};

struct AtomFields {
  bool known = false;  // whether the type has fields a reader knows
  std::vector<AtomField> fields;
  std::vector<AtomTable> tables;
  /// Set when the body is shorter than its fields: the fields read before are kept.
  bool truncated = false;
};

/// "0x" and `digits` upper-case hex digits.
std::string HexText(std::uint64_t v, int digits);
/// A real number as listings show it: up to nine significant digits.
std::string RealText(double v);
/// A handler's component name: QuickTime counts it, MP4 ends it with a zero
/// byte. Reads the rest of `r`.
std::string ReadComponentName(ByteReader& r);

// Writes the fields into bytes.
class FieldWriter {
 public:
  explicit FieldWriter(ByteWriter& w) : m_w(w) {}

  void U8(const char*, std::uint8_t v) { m_w.U8(v); }
  void U16(const char*, std::uint16_t v) { m_w.U16(v); }
  void S16(const char*, std::int16_t v) { m_w.U16(static_cast<std::uint16_t>(v)); }
  void U32(const char*, std::uint32_t v) { m_w.U32(v); }
  void S32(const char*, std::int32_t v) { m_w.U32(static_cast<std::uint32_t>(v)); }
  void U64(const char*, std::uint64_t v) { Be64(v); }
  void Hex16(const char*, std::uint16_t v) { m_w.U16(v); }
  void Hex32(const char*, std::uint32_t v) { m_w.U32(v); }
  void Version(std::uint8_t v) {
    m_version = v;
    m_w.U8(v);
  }
  void Flags(std::uint32_t v) {
    m_flags = v;
    m_w.U24(v);
  }
  /// The flags written last, which say what the entries after them hold.
  std::uint32_t flags() const { return m_flags; }
  void Wide(const char*, std::uint64_t v) {
    if (m_version == 1)
      Be64(v);
    else
      m_w.U32(static_cast<std::uint32_t>(v));
  }
  void SignedWide(const char* name, std::int64_t v) { Wide(name, static_cast<std::uint64_t>(v)); }
  void Code(const char*, FourCC v) { m_w.Code(v); }
  void Fixed16_16(const char*, double v) { m_w.Fixed16_16(v); }
  void Fixed8_8(const char*, double v) { m_w.Fixed8_8(v); }
  void F32(const char*, float v) { m_w.F32(v); }
  void MatrixField(const char*, const Matrix& m) {
    for (std::int32_t v : m) m_w.U32(static_cast<std::uint32_t>(v));
  }
  void Reserved(std::size_t bytes) { m_w.Zeros(bytes); }
  void ComponentName(const char*, const std::string& latin1) { m_w.Counted(latin1); }
  /// A counted string in a field of `width` bytes, length byte included.
  void PaddedName(const char*, const std::string& latin1, std::size_t width) {
    m_w.CountedPadded(latin1, width);
  }
  /// An entry count: the number of entries that follow.
  template <typename Entry>
  void Count(const char*, const std::vector<Entry>& entries) {
    m_w.U32(static_cast<std::uint32_t>(entries.size()));
  }
  template <typename Entry>
  void Rows(const char*, const std::vector<Entry>& entries, std::uint64_t = 0) {
    for (const Entry& e : entries) Entry::Table(*this, e);
  }
  template <typename Entry>
  void RowsToEnd(const char* name, const std::vector<Entry>& entries) {
    Rows(name, entries);
  }
  void CodesToEnd(const char*, const std::vector<FourCC>& codes) {
    for (FourCC c : codes) m_w.Code(c);
  }

 private:
  void Be64(std::uint64_t v) {
    m_w.U32(static_cast<std::uint32_t>(v >> 32));
    m_w.U32(static_cast<std::uint32_t>(v));
  }

  ByteWriter& m_w;
  std::uint8_t m_version = 0;
  std::uint32_t m_flags = 0;
};

// Measures the fields: the bytes a record of fixed layout takes, or those up
// to the end of one named field.
class FieldSize {
 public:
  explicit FieldSize(std::uint8_t version = 0, const char* until = nullptr, std::uint32_t flags = 0)
      : m_version(version), m_flags(flags), m_until(until) {}

  std::size_t bytes() const { return m_bytes; }
  /// The bytes up to the end of the field named `until`, or all of them.
  std::size_t end() const { return m_end ? m_end : m_bytes; }

  void U8(const char* name, std::uint8_t) { Add(name, 1); }
  void U16(const char* name, std::uint16_t) { Add(name, 2); }
  void S16(const char* name, std::int16_t) { Add(name, 2); }
  void U32(const char* name, std::uint32_t) { Add(name, 4); }
  void S32(const char* name, std::int32_t) { Add(name, 4); }
  void U64(const char* name, std::uint64_t) { Add(name, 8); }
  void Hex16(const char* name, std::uint16_t) { Add(name, 2); }
  void Hex32(const char* name, std::uint32_t) { Add(name, 4); }
  void Version(std::uint8_t v) {
    m_version = v;
    Add("version", 1);
  }
  void Flags(std::uint32_t v) {
    m_flags = v;
    Add("flags", 3);
  }
  std::uint32_t flags() const { return m_flags; }
  void Wide(const char* name, std::uint64_t) { Add(name, m_version == 1 ? 8 : 4); }
  void SignedWide(const char* name, std::int64_t) { Add(name, m_version == 1 ? 8 : 4); }
  void Code(const char* name, FourCC) { Add(name, 4); }
  void Fixed16_16(const char* name, double) { Add(name, 4); }
  void Fixed8_8(const char* name, double) { Add(name, 2); }
  void F32(const char* name, float) { Add(name, 4); }
  void MatrixField(const char* name, const Matrix& m) { Add(name, 4 * m.size()); }
  void Reserved(std::size_t bytes) { Add(nullptr, bytes); }
  void ComponentName(const char* name, const std::string& latin1) { Add(name, 1 + latin1.size()); }
  void PaddedName(const char* name, const std::string&, std::size_t width) { Add(name, width); }
  void CodesToEnd(const char* name, const std::vector<FourCC>& codes) {
    Add(name, 4 * codes.size());
  }

 private:
  void Add(const char* name, std::size_t bytes) {
    m_bytes += bytes;
    if (name && m_until && std::string(name) == m_until && !m_end) m_end = m_bytes;
  }

  std::uint8_t m_version;
  std::uint32_t m_flags;
  const char* m_until;
  std::size_t m_bytes = 0;
  std::size_t m_end = 0;
};

/// The bytes of `record` up to the end of its field `name`: how long a body
/// must be to hold that field (the version the record holds counts).
template <typename Record>
std::size_t FieldEnd(const Record& record, const char* name) {
  FieldSize s(0, name);
  Record::Table(s, record);
  return s.end();
}

/// The bytes of a record of type `Record`, whose layout is fixed.
template <typename Record>
std::size_t RecordSize() {
  static const std::size_t size = [] {
    FieldSize s;
    const Record r{};
    Record::Table(s, r);
    return s.bytes();
  }();
  return size;
}

/// The bytes of one entry of type `Entry` in a table of version `version`
/// and flags `flags`; 0 when those flags leave an entry no fields.
template <typename Entry>
std::size_t EntrySize(std::uint8_t version, std::uint32_t flags = 0) {
  FieldSize s(version, nullptr, flags);
  const Entry e{};
  Entry::Table(s, e);
  return s.bytes();
}

// Reads the fields from bytes. A read past the end leaves the reader failed
// (see ByteReader); entry tables keep the entries that the bytes hold.
class FieldReader {
 public:
  explicit FieldReader(ByteReader& r, std::uint8_t version = 0, std::uint32_t flags = 0)
      : m_r(r), m_version(version), m_flags(flags) {}

  ByteReader& reader() { return m_r; }
  /// The version read last, which sets the width of the wide fields after it.
  std::uint8_t version() const { return m_version; }
  /// The flags read last, which say what the entries after them hold.
  std::uint32_t flags() const { return m_flags; }
  /// The entry count read last.
  std::uint64_t count() const { return m_count; }
  /// The entry count of the last table as stored, and how many entries its bytes held.
  std::uint64_t declaredEntries() const { return m_declared; }
  std::uint64_t entryRoom() const { return m_room; }
  /// Keeps at most `n` entries of each table from now on (the counts and the
  /// room are still those the bytes give), so that a hostile count costs
  /// no more than the caller takes.
  void LimitEntries(std::uint64_t n) { m_maxEntries = n; }
  /// The bytes that the entries of the last table had.
  std::uint64_t entryBytes() const { return m_bytes; }

  void U8(const char*, std::uint8_t& v) { v = m_r.U8(); }
  void U16(const char*, std::uint16_t& v) { v = m_r.U16(); }
  void S16(const char*, std::int16_t& v) { v = m_r.S16(); }
  void U32(const char*, std::uint32_t& v) { v = m_r.U32(); }
  void S32(const char*, std::int32_t& v) { v = static_cast<std::int32_t>(m_r.U32()); }
  void U64(const char*, std::uint64_t& v) { v = m_r.U64(); }
  void Hex16(const char*, std::uint16_t& v) { v = m_r.U16(); }
  void Hex32(const char*, std::uint32_t& v) { v = m_r.U32(); }
  void Version(std::uint8_t& v) { v = m_version = m_r.U8(); }
  void Flags(std::uint32_t& v) { v = m_flags = m_r.U24(); }
  void Wide(const char*, std::uint64_t& v) { v = m_version == 1 ? m_r.U64() : m_r.U32(); }
  void SignedWide(const char*, std::int64_t& v) {
    v = m_version == 1 ? static_cast<std::int64_t>(m_r.U64())
                       : static_cast<std::int32_t>(m_r.U32());
  }
  void Code(const char*, FourCC& v) { v = m_r.Code(); }
  void Fixed16_16(const char*, double& v) { v = m_r.Fixed16_16(); }
  void Fixed8_8(const char*, double& v) { v = m_r.Fixed8_8(); }
  void F32(const char*, float& v) { v = m_r.F32(); }
  void MatrixField(const char*, Matrix& m) {
    for (std::int32_t& v : m) v = static_cast<std::int32_t>(m_r.U32());
  }
  void Reserved(std::size_t bytes) { m_r.Skip(bytes); }
  void ComponentName(const char*, std::string& v) { v = ReadComponentName(m_r); }
  void PaddedName(const char*, std::string& v, std::size_t width) {
    const std::size_t start = m_r.position();
    const std::size_t n = std::min<std::size_t>(m_r.U8(), width - 1);
    v.clear();
    if (m_r.remaining() >= n) v.assign(reinterpret_cast<const char*>(m_r.here()), n);
    m_r.Skip(width - (m_r.position() - start));
  }
  template <typename Entry>
  void Count(const char*, std::vector<Entry>&) {
    m_count = m_r.U32();
  }
  /// The entries that the count before announced. Entries that the flags
  /// leave no fields are not kept: the count alone says how many there are.
  template <typename Entry>
  void Rows(const char* name, std::vector<Entry>& entries) {
    Rows(name, entries, m_count);
  }
  template <typename Entry>
  void Rows(const char*, std::vector<Entry>& entries, std::uint64_t count) {
    const std::size_t rowBytes = EntrySize<Entry>(m_version, m_flags);
    m_declared = count;
    m_bytes = m_r.ok() ? m_r.remaining() : 0;
    m_room = rowBytes ? m_bytes / rowBytes : 0;
    const std::uint64_t n = std::min({count, m_room, m_maxEntries});
    entries.assign(static_cast<std::size_t>(n), Entry{});
    for (Entry& e : entries) Entry::Table(*this, e);
  }
  /// Entries up to the end of the bytes, without a count before them.
  template <typename Entry>
  void RowsToEnd(const char* name, std::vector<Entry>& entries) {
    const std::size_t rowBytes = EntrySize<Entry>(m_version, m_flags);
    Rows(name, entries, rowBytes ? m_r.remaining() / rowBytes : 0);
  }
  /// Four-character codes up to the end of the bytes; bytes too few for one more are left.
  void CodesToEnd(const char*, std::vector<FourCC>& codes) {
    codes.clear();
    while (m_r.ok() && m_r.remaining() >= 4) codes.push_back(m_r.Code());
  }

 private:
  ByteReader& m_r;
  std::uint8_t m_version;
  std::uint32_t m_flags;
  std::uint64_t m_count = 0;
  std::uint64_t m_maxEntries = UINT64_MAX;
  std::uint64_t m_declared = 0;
  std::uint64_t m_room = 0;
  std::uint64_t m_bytes = 0;
};

/// Reads a record of type `Record` from `r`; false when the bytes end before its fields do.
template <typename Record>
bool ReadFields(ByteReader& r, Record* out) {
  FieldReader reader(r);
  Record::Table(reader, *out);
  return r.ok();
}

/// The bytes of `record`.
template <typename Record>
Bytes WriteFields(const Record& record) {
  ByteWriter w;
  FieldWriter writer(w);
  Record::Table(writer, record);
  return w.Take();
}

// Lists the fields as they are read: names and values as text, tables with
// at most `maxRows` rows. A field is listed while the bytes hold it.
class FieldLister {
 public:
  FieldLister(ByteReader& r, AtomFields* out, std::size_t maxRows)
      : m_r(r), m_out(out), m_maxRows(maxRows) {
    m_out->known = true;
  }

  ByteReader& reader() { return m_r; }
  std::size_t maxRows() const { return m_maxRows; }
  /// Names listed from now on start with `prefix` ("entry[1].").
  void SetPrefix(std::string prefix) { m_prefix = std::move(prefix); }
  void Finish() {
    if (!m_r.ok()) m_out->truncated = true;
  }

  void U8(const char* name, std::uint8_t& v) { Number(name, Read(&FieldReader::U8, name, v)); }
  void U16(const char* name, std::uint16_t& v) { Number(name, Read(&FieldReader::U16, name, v)); }
  void S16(const char* name, std::int16_t& v) { Number(name, Read(&FieldReader::S16, name, v)); }
  void U32(const char* name, std::uint32_t& v) { Number(name, Read(&FieldReader::U32, name, v)); }
  void S32(const char* name, std::int32_t& v) { Number(name, Read(&FieldReader::S32, name, v)); }
  void U64(const char* name, std::uint64_t& v) { Unsigned(name, Read(&FieldReader::U64, name, v)); }
  void Wide(const char* name, std::uint64_t& v) {
    Unsigned(name, Read(&FieldReader::Wide, name, v));
  }
  void Hex16(const char* name, std::uint16_t& v) {
    Text(name, HexText(Read(&FieldReader::Hex16, name, v), 4));
  }
  void Hex32(const char* name, std::uint32_t& v) {
    Text(name, HexText(Read(&FieldReader::Hex32, name, v), 8));
  }
  void Version(std::uint8_t& v) {
    m_read.Version(v);
    Number("version", v);
  }
  void Flags(std::uint32_t& v) {
    m_read.Flags(v);
    Text("flags", HexText(v, 6));
  }
  void Code(const char* name, FourCC& v) {
    Text(name, CodeName(Read(&FieldReader::Code, name, v)));
  }
  void Fixed16_16(const char* name, double& v) {
    Real(name, Read(&FieldReader::Fixed16_16, name, v));
  }
  void Fixed8_8(const char* name, double& v) { Real(name, Read(&FieldReader::Fixed8_8, name, v)); }
  void F32(const char* name, float& v) { Real(name, Read(&FieldReader::F32, name, v)); }
  void MatrixField(const char* name, Matrix& m) {
    m_read.MatrixField(name, m);
    std::string text;
    for (std::size_t i = 0; i < m.size(); ++i)
      text += (i ? " " : "") + RealText(FromFixed(m[i], i % 3 == 2 ? 30 : 16));
    Text(name, "[" + text + "]");
  }
  // Reserved bytes at the end of a body may be missing: nothing after them is lost.
  void Reserved(std::size_t bytes) { m_r.Skip(std::min(bytes, m_r.remaining())); }
  void ComponentName(const char* name, std::string& v) {
    if (m_r.remaining() == 0) return;
    Text(name, Read(&FieldReader::ComponentName, name, v));
  }
  void PaddedName(const char* name, std::string& v, std::size_t width) {
    m_read.PaddedName(name, v, width);
    Text(name, v);
  }
  template <typename Entry>
  void Count(const char* name, std::vector<Entry>& entries) {
    m_read.Count(name, entries);
    Number(name, static_cast<std::int64_t>(m_read.count()));
  }
  template <typename Entry>
  void Rows(const char* name, std::vector<Entry>& entries) {
    Rows(name, entries, m_read.count());
  }
  template <typename Entry>
  void Rows(const char* name, std::vector<Entry>&, std::uint64_t count);
  template <typename Entry>
  void RowsToEnd(const char* name, std::vector<Entry>& entries) {
    const std::size_t rowBytes = EntrySize<Entry>(m_read.version(), m_read.flags());
    Rows(name, entries, rowBytes ? m_r.remaining() / rowBytes : 0);
  }
  /// The codes as one field, separated by spaces ("isom iso2 mp41"); empty when there are none.
  void CodesToEnd(const char* name, std::vector<FourCC>& codes) {
    m_read.CodesToEnd(name, codes);
    std::string text;
    for (FourCC c : codes) text += (text.empty() ? "" : " ") + CodeName(c);
    Text(name, std::move(text));
  }

  // A field that no table names, added while the bytes have not run out.
  void Text(const char* name, std::string value) { Add(name, std::move(value), false); }
  void Number(const char* name, std::int64_t v) { Add(name, std::to_string(v), true); }
  void Unsigned(const char* name, std::uint64_t v) { Add(name, std::to_string(v), true); }
  void Real(const char* name, double v) { Add(name, RealText(v), true); }

 private:
  // Reads the field with the reader's own method and gives its value.
  template <typename T>
  const T& Read(void (FieldReader::*read)(const char*, T&), const char* name, T& v) {
    (m_read.*read)(name, v);
    return v;
  }
  void Add(const char* name, std::string value, bool number) {
    if (name && m_r.ok()) m_out->fields.push_back({m_prefix + name, std::move(value), number});
  }

  ByteReader& m_r;
  FieldReader m_read{m_r};
  AtomFields* m_out;
  std::size_t m_maxRows;
  std::string m_prefix;
};

// Collects the columns of one entry: their names and values.
class RowLister {
 public:
  RowLister(ByteReader& r, std::uint8_t version, std::uint32_t flags) : m_read(r, version, flags) {}
  std::vector<std::string> names;
  std::vector<std::int64_t> values;

  std::uint32_t flags() const { return m_read.flags(); }

  void U32(const char* name, std::uint32_t& v) { Add(name, (m_read.U32(name, v), v)); }
  void S32(const char* name, std::int32_t& v) { Add(name, (m_read.S32(name, v), v)); }
  void U64(const char* name, std::uint64_t& v) {
    Add(name, static_cast<std::int64_t>((m_read.U64(name, v), v)));
  }
  void Wide(const char* name, std::uint64_t& v) {
    Add(name, static_cast<std::int64_t>((m_read.Wide(name, v), v)));
  }
  void SignedWide(const char* name, std::int64_t& v) { Add(name, (m_read.SignedWide(name, v), v)); }

 private:
  void Add(const char* name, std::int64_t v) {
    names.push_back(name);
    values.push_back(v);
  }
  FieldReader m_read;
};

template <typename Entry>
void FieldLister::Rows(const char* name, std::vector<Entry>&, std::uint64_t count) {
  AtomTable t{name, {}, {}, count};
  {
    // The column names, from an entry of no bytes.
    ByteReader none(nullptr, 0);
    RowLister columns(none, m_read.version(), m_read.flags());
    Entry e{};
    Entry::Table(columns, e);
    t.columns = columns.names;
  }
  // Entries that the flags leave no fields take no bytes: there are no rows to show.
  const std::size_t rowBytes = EntrySize<Entry>(m_read.version(), m_read.flags());
  const std::uint64_t room = !rowBytes ? count : m_r.ok() ? m_r.remaining() / rowBytes : 0;
  const std::uint64_t shown = rowBytes ? std::min<std::uint64_t>({count, room, m_maxRows}) : 0;
  for (std::uint64_t i = 0; i < shown; ++i) {
    RowLister row(m_r, m_read.version(), m_read.flags());
    Entry e{};
    Entry::Table(row, e);
    t.rows.push_back(std::move(row.values));
  }
  if (count > room) m_out->truncated = true;
  m_out->tables.push_back(std::move(t));
}

/// Lists a record of type `Record` read from `r` into `out`.
template <typename Record>
void ListFields(ByteReader r, AtomFields* out, std::size_t maxRows = 0) {
  FieldLister lister(r, out, maxRows);
  Record record{};
  Record::Table(lister, record);
  lister.Finish();
}

}  // namespace ovix
