#pragma once
// The object of a QTVR 1.0 movie: the 'NAVG' item of the movie's user data,
// which gives the matrix, the pan and tilt ranges, the initial view and the
// field of view of the views in its one video track.

#include "movie/atom_records.h"
#include "movie/finding.h"
#include "movie/movie_file.h"
#include "movie/movie_reader.h"

namespace ovix {

/// The object node that `navg` describes: the matrix, the ranges, the
/// initial view and the field of view; a view lasts loopSize frames (and
/// animates when that is more than one); a full turn of pan wraps around, as
/// QTVR 1.0 players do. The rest keeps what a reader takes for fields it
/// finds no value for (UnreadObjectInfo).
ObjiFields ObjectFromNavg(const NavgFields& navg);

/// Reads the 'NAVG' item `navg` (null when the user data has none) into the
/// description of `movie`. Returns its first video track, or null. Problems
/// and notes go to `findings`.
const TrackReading* DescribeQtvr1Object(const ByteSource& source, MovieReading& movie,
                                        const FileAtom* navg, Findings* findings);

}  // namespace ovix
