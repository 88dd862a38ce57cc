#pragma once
// The samples of a track, kept as compactly as its sample table holds them:
// runs of chunks, one size for all or a running sum of the sizes, runs of
// durations and of composition offsets, and the key frames. A sample is
// worked out when it is asked for, so a track costs memory in proportion to
// the entries of its tables, never to the sample count they declare.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace ovix {

/// One sample of a track: where its bytes lie and when it plays.
struct FrameSample {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint32_t size = 0;
  std::uint64_t time = 0;  // start, in the track's time scale
  std::uint32_t duration = 0;
  bool sync = true;  // a key frame: it decodes without the frames before it
  // Its presentation time less its decode time ('ctts'): codecs with
  // B-frames store samples in decode order and show them in another.
  std::int32_t compositionOffset = 0;
};

class SampleList {
 public:
  /// Samples from `firstSample` on lie in consecutive chunks of
  /// `samplesPerChunk` samples each, the first being chunk `firstChunk` of
  /// `chunkOffsets` (0-based).
  struct ChunkRun {
    std::uint32_t firstSample = 0;
    std::uint32_t firstChunk = 0;
    std::uint32_t samplesPerChunk = 1;
  };
  /// Samples from `firstSample` on last `duration` each; the first starts at `firstTime`.
  struct TimeRun {
    std::uint32_t firstSample = 0;
    std::uint32_t duration = 0;
    std::uint64_t firstTime = 0;
  };
  /// Samples from `firstSample` on have composition offset `offset`.
  struct OffsetRun {
    std::uint32_t firstSample = 0;
    std::int32_t offset = 0;
  };
  /// What a list is made of. Each run list is ordered by its first samples,
  /// and a non-empty one starts at sample 0.
  struct Tables {
    std::uint32_t count = 0;
    std::vector<ChunkRun> chunkRuns;
    std::vector<std::uint64_t> chunkOffsets;
    std::uint32_t sampleSize = 0;          // the size of every sample, unless sizeSums holds sizes
    std::vector<std::uint64_t> sizeSums;   // empty, or count + 1 running sums of the sizes
    std::vector<TimeRun> timeRuns;         // empty: every sample at time 0, of duration 0
    std::vector<std::uint32_t> keyFrames;  // ascending; used when allKeyFrames is false
    bool allKeyFrames = true;
    std::vector<OffsetRun> offsetRuns;  // empty: no composition offsets
  };

  SampleList() = default;
  explicit SampleList(Tables tables);
  /// A list of exactly `samples`, each in a chunk of its own.
  explicit SampleList(const std::vector<FrameSample>& samples);
  SampleList(std::initializer_list<FrameSample> samples)
      : SampleList(std::vector<FrameSample>(samples)) {}

  std::size_t size() const { return m_tables ? m_tables->count : 0; }
  bool empty() const { return size() == 0; }
  /// Sample `i` (0-based), which must be below size().
  FrameSample operator[](std::size_t i) const;
  FrameSample front() const { return (*this)[0]; }
  FrameSample back() const { return (*this)[size() - 1]; }
  /// The bytes of all samples together.
  std::uint64_t TotalBytes() const;
  /// The memory the list keeps, in bytes.
  std::uint64_t KeptBytes() const;
  const Tables* tables() const { return m_tables.get(); }

  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = FrameSample;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = FrameSample;

    Iterator() = default;
    Iterator(const SampleList* list, std::size_t i) : m_list(list), m_i(i) {}
    FrameSample operator*() const { return (*m_list)[m_i]; }
    FrameSample operator[](difference_type n) const { return (*m_list)[Index(n)]; }
    Iterator& operator++() { return *this += 1; }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      m_i = Index(n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.m_i) - static_cast<difference_type>(b.m_i);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_i == b.m_i; }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return a.m_i != b.m_i; }
    friend bool operator<(const Iterator& a, const Iterator& b) { return a.m_i < b.m_i; }
    friend bool operator>(const Iterator& a, const Iterator& b) { return a.m_i > b.m_i; }
    friend bool operator<=(const Iterator& a, const Iterator& b) { return a.m_i <= b.m_i; }
    friend bool operator>=(const Iterator& a, const Iterator& b) { return a.m_i >= b.m_i; }

   private:
    std::size_t Index(difference_type n) const {
      return static_cast<std::size_t>(static_cast<difference_type>(m_i) + n);
    }
    const SampleList* m_list = nullptr;
    std::size_t m_i = 0;
  };

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  // Shared: copies of a description share one list.
  std::shared_ptr<const Tables> m_tables;
};

}  // namespace ovix
