/*
 * Packs the samples of a track into shared, read-only tables and works each one out again on
 * request. The constructors build the tables once; operator[] then finds the run that covers a
 * sample and computes its offset, size and times from it. A list without samples keeps no tables,
 * which is why the totals test for null first.
 */
#include "movie/sample_list.h"

#include <algorithm>

namespace ovix {

namespace {

// The last run of `runs` that starts at or before sample `i`; `runs` is not empty.
template <typename Run>
const Run& RunOf(const std::vector<Run>& runs, std::size_t i) {
  // Finds the first run that starts after `i` and steps back one: with runs starting at 0, 10 and
  // 25, sample 12 gets the one at 10. The step back is valid because the first run starts at 0.
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), i, [](std::size_t s, const Run& r) { return s < r.firstSample; });
  return *(after - 1);
}

template <typename T>
std::uint64_t VectorBytes(const std::vector<T>& v) {
  return std::uint64_t{v.capacity()} * sizeof(T);
}

}  // namespace

SampleList::SampleList(Tables tables) {
  if (tables.count > 0) m_tables = std::make_shared<const Tables>(std::move(tables));
}

SampleList::SampleList(const std::vector<FrameSample>& samples) {
  Tables t;
  t.count = static_cast<std::uint32_t>(samples.size());
  t.chunkRuns.push_back({0, 0, 1});
  t.sizeSums.push_back(0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const FrameSample& s = samples[i];
    const auto at = static_cast<std::uint32_t>(i);
    t.chunkOffsets.push_back(s.offset);
    // Sizes 5 and 7 give the sums 0, 5, 12, so each size is the difference of two neighbours.
    t.sizeSums.push_back(t.sizeSums.back() + s.size);
    t.timeRuns.push_back({at, s.duration, s.time});
    if (!s.sync) t.allKeyFrames = false;
    if (s.sync) t.keyFrames.push_back(at);
    t.offsetRuns.push_back({at, s.compositionOffset});
  }
  // With every sample a key frame, the flag alone says so and the list would be dead weight.
  if (t.allKeyFrames) t.keyFrames.clear();
  *this = SampleList(std::move(t));
}

FrameSample SampleList::operator[](std::size_t i) const {
  const Tables& t = *m_tables;
  FrameSample s;
  const bool sized = !t.sizeSums.empty();
  s.size = sized ? static_cast<std::uint32_t>(t.sizeSums[i + 1] - t.sizeSums[i]) : t.sampleSize;
  if (!t.chunkRuns.empty()) {
    const ChunkRun& run = RunOf(t.chunkRuns, i);
    const std::size_t within = i - run.firstSample;
    // For a run from sample 10 and chunk 4 with 3 samples per chunk, sample 17 is 7 in: chunk 6,
    // with one sample before it there, whose size is added to the chunk's offset.
    const std::size_t chunk = run.firstChunk + within / run.samplesPerChunk;
    const std::size_t k = within % run.samplesPerChunk;  // samples before it in its chunk
    s.offset = t.chunkOffsets[chunk] +
               (sized ? t.sizeSums[i] - t.sizeSums[i - k] : std::uint64_t{k} * t.sampleSize);
  }
  if (!t.timeRuns.empty()) {
    const TimeRun& run = RunOf(t.timeRuns, i);
    s.duration = run.duration;
    s.time = run.firstTime + std::uint64_t{i - run.firstSample} * run.duration;
  }
  s.sync = t.allKeyFrames || std::binary_search(t.keyFrames.begin(), t.keyFrames.end(),
                                                static_cast<std::uint32_t>(i));
  if (!t.offsetRuns.empty()) s.compositionOffset = RunOf(t.offsetRuns, i).offset;
  return s;
}

std::uint64_t SampleList::TotalBytes() const {
  if (!m_tables) return 0;
  const Tables& t = *m_tables;
  return t.sizeSums.empty() ? std::uint64_t{t.count} * t.sampleSize : t.sizeSums.back();
}

std::uint64_t SampleList::KeptBytes() const {
  if (!m_tables) return 0;
  const Tables& t = *m_tables;
  // Capacity is counted, not size, since that is what the vectors hold. Lists that share tables
  // each report the full amount.
  return sizeof t + VectorBytes(t.chunkRuns) + VectorBytes(t.chunkOffsets) +
         VectorBytes(t.sizeSums) + VectorBytes(t.timeRuns) + VectorBytes(t.keyFrames) +
         VectorBytes(t.offsetRuns);
}

}  // namespace ovix
