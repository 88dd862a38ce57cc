/*
 * Gives object movie descriptions their default fields, printable kind names and total frame
 * count, and fills one from a file by opening it and handing it to the reader.
 */
#include "movie/object_description.h"

#include <algorithm>

#include "movie/movie_reader.h"

namespace ovix {

const char* MovieKindName(MovieKind kind) {
  switch (kind) {
    case MovieKind::NotQuickTime:
      return "not a QuickTime file";
    case MovieKind::PlainQuickTime:
      return "QuickTime movie without QTVR";
    case MovieKind::Qtvr1Object:
      return "QTVR 1.0 object movie";
    case MovieKind::Qtvr2Object:
      return "QTVR 2.x object movie";
  }
  // Reached only by a value outside the enum.
  return "?";
}

ObjectInfo UnreadObjectInfo() {
  ObjectInfo o;
  o.majorVersion = o.minorVersion = o.movieType = 0;
  o.viewDuration = 0;
  o.mouseMotionScale = 180.0f;
  o.maxPan = 0.0f;
  o.minFieldOfView = o.fieldOfView = o.defaultFieldOfView = 0.0f;
  o.viewRate = o.frameRate = 0.0f;
  o.controlSettings = 0;
  return o;
}

double ObjectDescription::ViewFrameCount() const {
  // The cast comes first, so every product is formed in double: 12 columns, 3 rows, a state count
  // of 0 and 2 frames per view give 12 x 3 x 1 x 2 = 72.
  return static_cast<double>(object.columns) * object.rows *
         std::max<std::uint16_t>(object.viewStateCount, 1) * views.framesPerView();
}

bool DescribeMovieFile(const std::string& path, ObjectDescription* out, std::string* err) {
  const std::unique_ptr<MovieFile> file = MovieFile::Open(path, err);
  if (!file) return false;
  *out = std::move(ReadMovie(*file)->description);
  return true;
}

}  // namespace ovix
