#pragma once
// Which sample of the image track each view of an object movie shows, as a
// QuickTime player finds it: view v starts at movie time t0 + v x
// viewDuration (its frame f of n at + f x viewDuration / n); the image
// track's edit list takes movie time to media time in the media's own time
// scale, and the sample shown then is the one whose presentation time
// ('stts' and the 'ctts' offsets) was reached last.
//
// Some writers give views times that do not fit their tracks (a view
// duration in the media's units, frames of uneven durations): then many
// views show one sample and others none. Such a map is broken, and the views
// are taken in the order of the samples instead.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "movie/atom_records.h"
#include "movie/sample_list.h"

namespace ovix {

struct ObjectDescription;

/// How the views find their samples: by their times, or by the order of the
/// samples (frame f of view k is sample k x framesPerView + f).
enum class ViewsBy { kTime, kSampleOrder };

/// "time" or "sample order".
const char* ViewsByName(ViewsBy by);

/// Where a view lies in the matrix: its view state, row, column and frame
/// (all from 0).
struct ViewPlace {
  std::uint32_t state = 0, row = 0, column = 0, frame = 0;
};

class ViewMap {
 public:
  /// Why a map is broken: two views that show one sample (the first such
  /// pair, in view order) and the first sample that no view shows.
  struct Broken {
    ViewPlace first, second;
    std::uint32_t sharedSample = 0;
    std::uint32_t unreachedSample = 0;
  };

  /// The map of a movie without views.
  ViewMap() = default;
  /// The map of the views of `movie`, from its object fields (columns, rows,
  /// view states, viewDuration), its time scales, the object sample's start
  /// and the image track's edit list and samples. The map keeps what it
  /// needs: `movie` may go.
  explicit ViewMap(const ObjectDescription& movie);

  /// The frames of each view, at least 1: the samples shown within the
  /// first view's viewDuration.
  std::uint32_t framesPerView() const { return m_framesPerView; }
  ViewsBy by() const { return m_by; }
  /// Set when the map by time is broken (and by() is kSampleOrder).
  const std::optional<Broken>& broken() const { return m_broken; }
  /// The first view frame that shows no sample, where the image track holds
  /// enough samples for all of them; nothing when each shows one.
  const std::optional<ViewPlace>& unshown() const { return m_unshown; }

  /// The number (0-based) in the image track's sample table of the sample
  /// shown by frame `frame` of the view at `row`, `column` in view state
  /// `state`, or -1 when there is none: outside the matrix, or a time at
  /// which the track shows nothing (an empty edit, past its end).
  long long Sample(std::uint32_t state, std::uint32_t row, std::uint32_t column,
                   std::uint32_t frame = 0) const;
  long long Sample(const ViewPlace& place) const {
    return Sample(place.state, place.row, place.column, place.frame);
  }
  /// The place of the `viewFrame`-th frame of all views, counted in view
  /// order: ((state x rows + row) x columns + column) x framesPerView + frame.
  ViewPlace PlaceOf(std::uint64_t viewFrame) const;

 private:
  // The media time of the frame at `place`, or nothing where the track
  // shows nothing then.
  std::optional<std::int64_t> MediaTimeOf(const ViewPlace& place) const;
  // The sample shown by the frame at `place`, by its time.
  long long SampleByTime(const ViewPlace& place) const;
  // Whether `sample`, shown from `start`, is still shown at `time`.
  bool ShownAt(std::size_t position, std::int64_t start, std::int64_t time) const;
  // The sample shown at media time `time`, or -1.
  long long SampleAtMediaTime(std::int64_t time) const;
  // The last place in presentation order whose sample is shown at or before
  // media time `time`, or -1.
  long long PositionAt(std::int64_t time) const;
  std::uint32_t SampleAtPosition(std::size_t position) const;
  std::int64_t PresentationTime(std::uint32_t sample) const;
  std::uint32_t Duration(std::uint32_t sample) const;
  std::uint32_t CountFramesPerView() const;
  void FindBrokenMap();

  std::uint32_t m_columns = 0, m_rows = 0, m_states = 0;
  std::uint64_t m_viewDuration = 0;
  std::uint64_t m_start = 0;  // t0, in movie time
  std::uint32_t m_movieTimeScale = 0;
  std::uint32_t m_mediaTimeScale = 0;
  std::vector<EditEntry> m_edits;
  SampleList m_samples;
  // The samples in presentation order, where composition offsets make it
  // differ from the decode order; null where it does not.
  std::shared_ptr<const std::vector<std::uint32_t>> m_presentation;
  std::uint32_t m_framesPerView = 1;
  ViewsBy m_by = ViewsBy::kTime;
  std::optional<Broken> m_broken;
  std::optional<ViewPlace> m_unshown;
};

/// The movie time at which media time `mediaTime` of a track is shown first
/// through its `edits` (none: media time in the movie's scale), or 0 when
/// no edit shows it.
std::uint64_t MovieTimeOf(std::uint64_t mediaTime, const std::vector<EditEntry>& edits,
                          std::uint32_t mediaTimeScale, std::uint32_t movieTimeScale);

}  // namespace ovix
