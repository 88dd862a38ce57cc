#include "movie/view_map.h"

#include <algorithm>
#include <limits>

#include "movie/object_description.h"

namespace ovix {

namespace {

// Times of hostile fields overflow 64 bits: a view index alone may need 80.
__extension__ typedef unsigned __int128 Wide;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kUnitRate = 0x10000;  // 1.0 in 16.16

std::int64_t Saturated(Wide v) {
  return v >= static_cast<Wide>(kNever) ? kNever : static_cast<std::int64_t>(v);
}

// The time scales to convert with: a missing one counts as the other's (or
// 1), so that a damaged header still maps time one to one.
struct Scales {
  std::uint64_t movie, media;
};
Scales ScalesOf(std::uint32_t movie, std::uint32_t media) {
  if (movie == 0) movie = media;
  if (media == 0) media = movie;
  if (movie == 0) movie = media = 1;
  return {movie, media};
}

// The media time of movie time `numerator` / `parts` (movie units), through
// `edits`; nothing where an empty edit or the end of the edits falls. An
// edit's rate of 0 dwells on its media time; a last edit of duration 0 runs
// on to the end of the media.
std::optional<std::int64_t> MediaTimeAt(Wide numerator, std::uint64_t parts,
                                        const std::vector<EditEntry>& edits, Scales scales) {
  const Wide perMovieUnit = Wide{parts} * scales.movie;
  if (edits.empty()) return Saturated(numerator * scales.media / perMovieUnit);
  Wide start = 0;  // of the edit, in 1/parts movie units
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const EditEntry& e = edits[i];
    const Wide length = Wide{e.trackDuration} * parts;
    const bool toTheEnd = e.trackDuration == 0 && i + 1 == edits.size();
    if (numerator >= start && (toTheEnd || numerator < start + length)) {
      if (e.mediaTime < 0) return std::nullopt;  // an empty edit
      const auto rate = static_cast<std::int32_t>(e.mediaRate);
      if (rate <= 0) return e.mediaTime;
      Wide into = (numerator - start) * scales.media / perMovieUnit;
      if (into >= static_cast<Wide>(kNever)) return kNever;
      if (e.mediaRate != kUnitRate) into = into * static_cast<std::uint32_t>(rate) / kUnitRate;
      return Saturated(Wide{static_cast<std::uint64_t>(e.mediaTime)} + into);
    }
    start += length;
  }
  return std::nullopt;
}

std::int64_t Clamped(std::uint64_t time) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(time, kNever / 2));
}

// The last run of `runs` that starts at or before sample `i`; `runs` is not empty.
template <typename Run>
const Run& RunOf(const std::vector<Run>& runs, std::uint32_t i) {
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), i, [](std::uint32_t s, const Run& r) { return s < r.firstSample; });
  return *(after - 1);
}

// The presentation times of samples asked for in rising order, each in
// constant time: the runs of durations and offsets are walked along.
class ForwardTimes {
 public:
  explicit ForwardTimes(const SampleList::Tables* t) : m_t(t) {}
  std::int64_t Presentation(std::size_t sample) {
    if (!m_t) return 0;
    const auto i = static_cast<std::uint32_t>(sample);
    std::int64_t time = 0;
    if (!m_t->timeRuns.empty()) {
      while (m_time + 1 < m_t->timeRuns.size() && m_t->timeRuns[m_time + 1].firstSample <= i)
        ++m_time;
      const SampleList::TimeRun& run = m_t->timeRuns[m_time];
      time = Clamped(run.firstTime + std::uint64_t{i - run.firstSample} * run.duration);
    }
    if (m_t->offsetRuns.empty()) return time;
    while (m_offset + 1 < m_t->offsetRuns.size() && m_t->offsetRuns[m_offset + 1].firstSample <= i)
      ++m_offset;
    return time + m_t->offsetRuns[m_offset].offset;
  }

 private:
  const SampleList::Tables* m_t;
  std::size_t m_time = 0, m_offset = 0;
};

}  // namespace

const char* ViewsByName(ViewsBy by) { return by == ViewsBy::kTime ? "time" : "sample order"; }

std::uint64_t MovieTimeOf(std::uint64_t mediaTime, const std::vector<EditEntry>& edits,
                          std::uint32_t mediaTimeScale, std::uint32_t movieTimeScale) {
  const Scales scales = ScalesOf(movieTimeScale, mediaTimeScale);
  const auto toMovie = [&](std::uint64_t media) {
    return static_cast<std::uint64_t>(
        std::min<Wide>(Wide{media} * scales.movie / scales.media, ~std::uint64_t{0}));
  };
  if (edits.empty()) return toMovie(mediaTime);
  std::uint64_t start = 0;
  for (const EditEntry& e : edits) {
    if (e.mediaTime >= 0 && mediaTime >= static_cast<std::uint64_t>(e.mediaTime)) {
      const std::uint64_t into = toMovie(mediaTime - static_cast<std::uint64_t>(e.mediaTime));
      if (into < e.trackDuration || e.trackDuration == 0) return start + into;
    }
    start += e.trackDuration;
  }
  return 0;
}

ViewMap::ViewMap(const ObjectDescription& movie)
    : m_columns(movie.object.columns),
      m_rows(movie.object.rows),
      m_states(movie.object.viewStateCount),
      m_viewDuration(movie.object.viewDuration),
      m_start(movie.objectStartTime),
      m_movieTimeScale(movie.movieTimeScale),
      m_mediaTimeScale(movie.image.timeScale),
      m_edits(movie.image.edits),
      m_samples(movie.image.samples) {
  const std::size_t n = m_samples.size();
  // Where the composition offsets put a sample before one decoded earlier,
  // the presentation order is kept; most tracks show their samples in the
  // order they are stored.
  bool inOrder = true;
  ForwardTimes times(m_samples.tables());
  std::int64_t previous = std::numeric_limits<std::int64_t>::min();
  for (std::uint32_t i = 0; i < n && inOrder; ++i) {
    const std::int64_t time = times.Presentation(i);
    inOrder = previous <= time;
    previous = time;
  }
  if (!inOrder) {
    auto order = std::make_shared<std::vector<std::uint32_t>>(n);
    for (std::uint32_t i = 0; i < n; ++i) (*order)[i] = i;
    std::stable_sort(order->begin(), order->end(), [&](std::uint32_t a, std::uint32_t b) {
      return PresentationTime(a) < PresentationTime(b);
    });
    m_presentation = std::move(order);
  }
  // A track without an edit list whose codec holds its first picture back
  // (composition offsets that all exceed 0, as FFmpeg writes fragments)
  // would show nothing until that picture; it is taken to start with it,
  // as the edit that writers give such tracks elsewhere says.
  if (m_edits.empty() && n > 0) {
    const std::int64_t first = PresentationTime(SampleAtPosition(0));
    if (first > 0) m_edits.push_back({0, first, kUnitRate});
  }
  m_framesPerView = CountFramesPerView();
  FindBrokenMap();
}

std::int64_t ViewMap::PresentationTime(std::uint32_t sample) const {
  const SampleList::Tables* t = m_samples.tables();
  std::int64_t time = 0;
  if (!t->timeRuns.empty()) {
    const SampleList::TimeRun& run = RunOf(t->timeRuns, sample);
    time = Clamped(run.firstTime + std::uint64_t{sample - run.firstSample} * run.duration);
  }
  return t->offsetRuns.empty() ? time : time + RunOf(t->offsetRuns, sample).offset;
}

std::uint32_t ViewMap::Duration(std::uint32_t sample) const {
  const SampleList::Tables* t = m_samples.tables();
  return t->timeRuns.empty() ? 0 : RunOf(t->timeRuns, sample).duration;
}

std::uint32_t ViewMap::SampleAtPosition(std::size_t position) const {
  return m_presentation ? (*m_presentation)[position] : static_cast<std::uint32_t>(position);
}

long long ViewMap::PositionAt(std::int64_t time) const {
  // The first position shown after `time`, by bisection over the presentation order.
  std::size_t low = 0, high = m_samples.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (PresentationTime(SampleAtPosition(middle)) <= time)
      low = middle + 1;
    else
      high = middle;
  }
  return static_cast<long long>(low) - 1;
}

bool ViewMap::ShownAt(std::size_t position, std::int64_t start, std::int64_t time) const {
  // A sample is shown for its duration (at least one tick): a time after
  // that falls in a gap. Where the composition offsets reorder the samples,
  // their durations are those of decoding, and a sample is shown until the
  // next one in presentation order starts.
  const std::uint32_t sample = SampleAtPosition(position);
  std::int64_t end = start + std::max<std::int64_t>(Duration(sample), 1);
  if (m_presentation && position + 1 < m_samples.size())
    end = std::max(end, PresentationTime(SampleAtPosition(position + 1)));
  return time < end;
}

long long ViewMap::SampleAtMediaTime(std::int64_t time) const {
  const long long position = PositionAt(time);
  if (position < 0) return -1;
  const auto at = static_cast<std::size_t>(position);
  const std::uint32_t sample = SampleAtPosition(at);
  return ShownAt(at, PresentationTime(sample), time) ? static_cast<long long>(sample) : -1;
}

std::optional<std::int64_t> ViewMap::MediaTimeOf(const ViewPlace& p) const {
  const Wide view = (Wide{p.state} * m_rows + p.row) * m_columns + p.column;
  // In 1/framesPerView movie units: (t0 + view x viewDuration) x n + f x viewDuration.
  const Wide numerator =
      (Wide{m_start} + view * m_viewDuration) * m_framesPerView + Wide{p.frame} * m_viewDuration;
  return MediaTimeAt(numerator, m_framesPerView, m_edits,
                     ScalesOf(m_movieTimeScale, m_mediaTimeScale));
}

long long ViewMap::SampleByTime(const ViewPlace& p) const {
  const std::optional<std::int64_t> media = MediaTimeOf(p);
  return media ? SampleAtMediaTime(*media) : -1;
}

long long ViewMap::Sample(std::uint32_t state, std::uint32_t row, std::uint32_t column,
                          std::uint32_t frame) const {
  if (state >= m_states || row >= m_rows || column >= m_columns || frame >= m_framesPerView ||
      m_samples.empty())
    return -1;
  if (m_by == ViewsBy::kTime) return SampleByTime({state, row, column, frame});
  const Wide index = ((Wide{state} * m_rows + row) * m_columns + column) * m_framesPerView + frame;
  return index < m_samples.size() ? static_cast<long long>(index) : -1;
}

std::uint32_t ViewMap::CountFramesPerView() const {
  if (m_viewDuration == 0 || m_samples.empty()) return 1;
  const Scales scales = ScalesOf(m_movieTimeScale, m_mediaTimeScale);
  const std::optional<std::int64_t> first = MediaTimeAt(m_start, 1, m_edits, scales);
  // The last moment of the first view: a sample that starts at its end
  // belongs to the next view.
  constexpr std::uint64_t kParts = 1u << 20;
  const std::optional<std::int64_t> last =
      MediaTimeAt((Wide{m_start} + m_viewDuration) * kParts - 1, kParts, m_edits, scales);
  if (!first || !last || SampleAtMediaTime(*first) < 0) return 1;
  const long long from = PositionAt(*first), to = PositionAt(*last);
  return static_cast<std::uint32_t>(std::max<long long>(1, to - from + 1));
}

ViewPlace ViewMap::PlaceOf(std::uint64_t viewFrame) const {
  ViewPlace p;
  p.frame = static_cast<std::uint32_t>(viewFrame % m_framesPerView);
  std::uint64_t view = viewFrame / m_framesPerView;
  p.column = static_cast<std::uint32_t>(view % m_columns);
  view /= m_columns;
  p.row = static_cast<std::uint32_t>(view % m_rows);
  p.state = static_cast<std::uint32_t>(view / m_rows);
  return p;
}

void ViewMap::FindBrokenMap() {
  // Only a track that holds a sample for every frame of every view can be
  // read in the order of its samples; in floating point, as the product of
  // hostile fields wraps around 64 bits.
  const std::size_t n = m_samples.size();
  const double frames = static_cast<double>(m_states) * m_rows * m_columns * m_framesPerView;
  if (frames < 2 || frames > static_cast<double>(n)) return;
  const auto count = static_cast<std::uint64_t>(frames);
  std::vector<bool> reached(n);
  std::optional<std::uint64_t> second;
  std::uint32_t shared = 0;
  // Views come in rising time: a cursor walks the samples alongside them
  // once, where they are shown in the order they are stored.
  ForwardTimes times(m_samples.tables());
  std::size_t cursor = 0;
  const auto sampleOf = [&](const ViewPlace& place) -> long long {
    const std::optional<std::int64_t> media = MediaTimeOf(place);
    if (!media) return -1;
    if (m_presentation || cursor >= n || *media < times.Presentation(cursor))
      return SampleAtMediaTime(*media);
    while (cursor + 1 < n && times.Presentation(cursor + 1) <= *media) ++cursor;
    return ShownAt(cursor, times.Presentation(cursor), *media) ? static_cast<long long>(cursor)
                                                               : -1;
  };
  for (std::uint64_t j = 0; j < count; ++j) {
    const long long sample = sampleOf(PlaceOf(j));
    if (sample < 0) {
      if (!m_unshown) m_unshown = PlaceOf(j);
      continue;
    }
    const auto s = static_cast<std::size_t>(sample);
    if (reached[s] && !second) {
      second = j;
      shared = static_cast<std::uint32_t>(s);
    }
    reached[s] = true;
  }
  const auto unreached = std::find(reached.begin(), reached.end(), false);
  if (!second || unreached == reached.end()) return;
  std::uint64_t first = 0;
  cursor = 0;
  while (sampleOf(PlaceOf(first)) != shared) ++first;
  m_broken = Broken{PlaceOf(first), PlaceOf(*second), shared,
                    static_cast<std::uint32_t>(unreached - reached.begin())};
  m_by = ViewsBy::kSampleOrder;
  m_unshown.reset();  // in sample order, every view has its sample
}

}  // namespace ovix
