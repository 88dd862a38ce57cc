#pragma once
// The fields of the atoms a reader knows, by name, for listing a movie field
// by field: the file type (ftyp), headers (mvhd, tkhd, mdhd, hdlr, vmhd, gmin), edit and sample
// tables (elst, stsd, stts, stsc, stsz, stco, co64, stss, ctts), the fragments'
// defaults and runs (trex, tfhd, tfdt, trun), track references,
// the QuickTime VR user data (ctyp, NAVG) and the QT atoms of the QTVR tracks
// (vrsc, nloc, ndhd, obji). Each is listed by walking the field table of its
// record (atom_records.h), the table that the writer writes and the reader
// reads.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/atom_records.h"
#include "movie/byte_reader.h"

namespace ovix {

/// Whether DecodeFileAtom knows atoms of `type` under a parent of `parentType`.
bool KnowsFileAtom(FourCC type, FourCC parentType);

/// The fields of the file atom `type` (under `parentType`) whose body is
/// `body`, with at most `maxRows` rows of each table.
AtomFields DecodeFileAtom(FourCC type, FourCC parentType, const Bytes& body, std::size_t maxRows);

/// The fields of the QT atom `type` whose data `data` reads.
AtomFields DecodeQtAtom(FourCC type, ByteReader data);

}  // namespace ovix
