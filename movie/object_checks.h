#pragma once
// The checks of a QuickTime VR object movie that come after its structure has
// been read: the matrix against the image track, the default view against the
// ranges, the rates, the view-state indices, and the JPEG markers of every
// frame.

#include "movie/finding.h"
#include "movie/movie_file.h"
#include "movie/object_description.h"

namespace ovix {

/// Adds to `findings` every problem of the object fields and the frames of
/// `movie`, which was read from `source`.
void CheckObjectMovie(const ByteSource& source, const ObjectDescription& movie, Findings* findings);

/// Whether `codec` stores each frame as one JPEG image.
bool IsJpegCodec(FourCC codec);

/// The most bytes that one export of a movie of `movieSize` bytes writes, its
/// frames and pages together: 16 times the movie and 1 GiB, so that no movie,
/// however its views share or multiply its samples, makes unbounded output.
constexpr std::uint64_t ExportByteLimit(std::uint64_t movieSize) {
  return 16 * movieSize + (std::uint64_t{1} << 30);
}

}  // namespace ovix
