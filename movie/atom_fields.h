#pragma once
// The fields of the atoms a reader knows, by name, for listing a movie field
// by field: headers (mvhd, tkhd, mdhd, hdlr, vmhd, gmin), edit and sample
// tables (elst, stsd, stts, stsc, stsz, stco, co64, stss), track references,
// the QuickTime VR user data (ctyp, NAVG) and the QT atoms of the QTVR tracks
// (vrsc, nloc, ndhd, obji).

#include <cstdint>
#include <string>
#include <vector>

#include "movie/byte_reader.h"

namespace ovix {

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

/// Whether DecodeFileAtom knows atoms of `type` under a parent of `parentType`.
bool KnowsFileAtom(FourCC type, FourCC parentType);

/// The fields of the file atom `type` (under `parentType`) whose body is
/// `body`, with at most `maxRows` rows of each table.
AtomFields DecodeFileAtom(FourCC type, FourCC parentType, const Bytes& body, std::size_t maxRows);

/// The fields of the QT atom `type` whose data `data` reads.
AtomFields DecodeQtAtom(FourCC type, ByteReader data);

}  // namespace ovix
