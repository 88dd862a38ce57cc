/*
 * Finds which sample of the image track shows a given view, and supplies kind names and fallback
 * values for a description. SampleIndex turns a view's position into a start time and searches for
 * the sample playing then, with FramesPerView bounding the frame number. Both use binary searches,
 * so image.samples must be in ascending order of time. DescribeMovieFile leaves the parsing to
 * ReadMovie.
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

std::uint32_t ObjectDescription::FramesPerView() const {
  if (object.viewDuration == 0 || image.samples.empty()) return 1;
  // With viewDuration 100 and samples at 0, 50 and 100, the search stops at the third, which gives
  // 2 frames per view.
  const auto end =
      std::lower_bound(image.samples.begin(), image.samples.end(), object.viewDuration,
                       [](const FrameSample& s, std::uint64_t t) { return s.time < t; });
  return static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(1, end - image.samples.begin()));
}

long long ObjectDescription::SampleIndex(std::uint32_t viewState, std::uint32_t row,
                                         std::uint32_t column, std::uint32_t frame) const {
  if (viewState >= object.viewStateCount || row >= object.rows || column >= object.columns ||
      frame >= FramesPerView() || image.samples.empty())
    return -1;
  // With 2 rows, 3 columns and viewDuration 100, row 1, column 2 of state 0 starts at (3 + 2) *
  // 100 = 500. Widening viewState first keeps the whole sum in 64 bits.
  const std::uint64_t start =
      ((std::uint64_t{viewState} * object.rows + row) * object.columns + column) *
      object.viewDuration;
  // The sample playing at `start`: the last one that begins at or before it.
  const auto after =
      std::upper_bound(image.samples.begin(), image.samples.end(), start,
                       [](std::uint64_t t, const FrameSample& s) { return t < s.time; });
  if (after == image.samples.begin()) return -1;
  // A view whose time falls after the end of the sample before it, in a gap
  // of the track, has no frame.
  const FrameSample& playing = *(after - 1);
  // A sample of duration 0 counts as lasting 1, so it still matches a view that starts exactly at
  // its time.
  if (playing.time + std::max<std::uint32_t>(playing.duration, 1) <= start) return -1;
  const std::size_t index = static_cast<std::size_t>(after - image.samples.begin()) - 1 + frame;
  return index < image.samples.size() ? static_cast<long long>(index) : -1;
}

bool DescribeMovieFile(const std::string& path, ObjectDescription* out, std::string* err) {
  const std::unique_ptr<MovieFile> file = MovieFile::Open(path, err);
  if (!file) return false;
  *out = std::move(ReadMovie(*file)->description);
  return true;
}

}  // namespace ovix
