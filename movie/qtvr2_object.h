#pragma once
// The object of a QTVR 2.x movie: the QTVR track's sample description (the
// VR world, a QT atom container) and samples, the object track its
// reference names, and the 'obji' atom of the object track's sample.

#include "movie/finding.h"
#include "movie/movie_file.h"
#include "movie/movie_reader.h"

namespace ovix {

/// Reads the QuickTime VR world and the object node of `movie` into its
/// description (the object fields and where they lie) and its QT atom
/// containers. Returns the image track the object track refers to (or, with
/// no reference, the first video track), or null. Problems go to `findings`.
const TrackReading* DescribeQtvr2Object(const ByteSource& source, MovieReading& movie,
                                        Findings* findings);

}  // namespace ovix
