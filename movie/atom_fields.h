#pragma once
// The fields of the atoms a reader knows, by name, for listing a movie field
// by field: headers (mvhd, tkhd, mdhd, hdlr, vmhd, gmin), edit and sample
// tables (elst, stsd, stts, stsc, stsz, stco, co64, stss), track references,
// the QuickTime VR user data (ctyp, NAVG) and the QT atoms of the QTVR tracks
// (vrsc, nloc, ndhd, obji). The object fields of 'obji' and 'NAVG' are read
// for the movie reader from the same tables the listing walks.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/byte_reader.h"
#include "movie/object_description.h"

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

/// The fields of a QTVR 1.0 'NAVG' user data item, as stored; angles in degrees.
struct NavgFields {
  std::uint16_t versionNumber = 0;
  std::uint16_t numberOfColumns = 0;
  std::uint16_t numberOfRows = 0;
  std::uint16_t reserved1 = 0;
  std::uint16_t loopSize = 0;       // frames per view
  std::uint16_t frameDuration = 0;  // of each frame
  std::uint16_t movieType = 0;
  std::uint16_t loopTicks = 0;
  double fieldOfView = 0;
  double startHPan = 0;
  double endHPan = 0;
  double endVPan = 0;  // the tilt of the last row, stored before the first's
  double startVPan = 0;
  double initialHPan = 0;
  double initialVPan = 0;
  std::uint32_t reserved2 = 0;
};

/// Reads the fields of an 'obji' QT atom from its data into `out`. False when
/// the data end before the fields do.
bool ReadObjectInfo(ByteReader data, ObjectInfo* out);
/// Reads the fields of a 'NAVG' atom from its body into `out`. False when the
/// body ends before the fields do.
bool ReadNavg(ByteReader body, NavgFields* out);

/// Whether DecodeFileAtom knows atoms of `type` under a parent of `parentType`.
bool KnowsFileAtom(FourCC type, FourCC parentType);

/// The fields of the file atom `type` (under `parentType`) whose body is
/// `body`, with at most `maxRows` rows of each table.
AtomFields DecodeFileAtom(FourCC type, FourCC parentType, const Bytes& body, std::size_t maxRows);

/// The fields of the QT atom `type` whose data `data` reads.
AtomFields DecodeQtAtom(FourCC type, ByteReader data);

}  // namespace ovix
