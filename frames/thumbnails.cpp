#include "frames/thumbnails.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frames/frame_pipeline.h"
#include "frames/image_decode.h"

namespace ovix {

namespace {

// The nice value of a thumbnail worker, as for background work.
constexpr int kWorkerNice = 10;

// One output sample's source samples along one axis and their weights.
struct Taps {
  std::vector<int> index;
  std::vector<double> weight;
};

// Box averaging from `from` samples down to `to`: each output sample is the
// mean of the source area it covers, partly covered samples weighed by the
// part.
std::vector<Taps> BoxTaps(int from, int to) {
  std::vector<Taps> taps(static_cast<std::size_t>(to));
  const double scale = double(from) / to;
  for (int o = 0; o < to; ++o) {
    const double begin = o * scale, end = begin + scale;
    for (int i = static_cast<int>(begin); i < from && i < end; ++i) {
      const double covered = std::min<double>(end, i + 1) - std::max<double>(begin, i);
      if (covered <= 0) continue;
      taps[o].index.push_back(i);
      taps[o].weight.push_back(covered / scale);
    }
  }
  return taps;
}

// The cubic B-spline, as the toolkit's bicubic scaling weighs its taps.
double Cube(double v) { return v <= 0 ? 0 : v * v * v; }
double Cubic(double v) {
  return (Cube(v + 2) - 4 * Cube(v + 1) + 6 * Cube(v) - 4 * Cube(v - 1)) / 6;
}

// Bicubic interpolation from `from` samples to `to`, between sample centres,
// the source edge sample repeated beyond the edge.
std::vector<Taps> CubicTaps(int from, int to) {
  std::vector<Taps> taps(static_cast<std::size_t>(to));
  for (int o = 0; o < to; ++o) {
    const double source = (o + 0.5) * from / to - 0.5;
    const int whole = static_cast<int>(std::floor(source));
    const double fraction = source - whole;
    for (int k = -1; k <= 2; ++k) {
      taps[o].index.push_back(std::clamp(whole + k, 0, from - 1));
      taps[o].weight.push_back(Cubic(k - fraction));
    }
  }
  return taps;
}

// `picture` stretched to a square of `side`, as the preview shows it: an area
// average where both sides shrink, bicubic interpolation otherwise.
Bytes Stretched(const RgbImage& picture, int side) {
  const bool shrinking = side <= picture.width && side <= picture.height;
  const std::vector<Taps> across =
      shrinking ? BoxTaps(picture.width, side) : CubicTaps(picture.width, side);
  const std::vector<Taps> down =
      shrinking ? BoxTaps(picture.height, side) : CubicTaps(picture.height, side);
  // Across first, into rows of `side` samples at full height, then down.
  std::vector<double> rows(std::size_t(picture.height) * side * 3);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.pixels.data() + std::size_t(y) * picture.width * 3;
    for (int x = 0; x < side; ++x) {
      double sum[3] = {0, 0, 0};
      for (std::size_t t = 0; t < across[x].index.size(); ++t)
        for (int c = 0; c < 3; ++c) sum[c] += across[x].weight[t] * in[across[x].index[t] * 3 + c];
      for (int c = 0; c < 3; ++c) rows[(std::size_t(y) * side + x) * 3 + c] = sum[c];
    }
  }
  Bytes square(std::size_t(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t t = 0; t < down[y].index.size(); ++t)
          sum += down[y].weight[t] * rows[(std::size_t(down[y].index[t]) * side + x) * 3 + c];
        square[(std::size_t(y) * side + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
  return square;
}

}  // namespace

bool MakeThumbnail(const std::string& path, Bytes* rgb, std::string* reason) {
  Bytes bytes;
  RgbImage picture;
  if (!ReadImageFile(path, &bytes, reason) ||
      !DecodeImageBytesAtLeast(std::move(bytes), kThumbnailSide, kThumbnailSide, &picture, reason))
    return false;
  // The preview shows every picture stretched to the square, so the
  // thumbnail is stretched the same way.
  *rgb = Stretched(picture, static_cast<int>(kThumbnailSide));
  return true;
}

ThumbnailStore::ThumbnailStore(Options options)
    : m_maker(std::move(options.maker)),
      m_onArrival(std::move(options.onArrival)),
      m_workerCount(options.workers > 0 ? options.workers : UsableCores()) {}

ThumbnailStore::~ThumbnailStore() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void ThumbnailStore::Start(const std::vector<std::string>& paths) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_paths = paths;
    m_made.assign(paths.size(), nullptr);
    m_next = 0;
    m_done = 0;
    // The workers start with the first set and then wait for work between sets.
    if (m_workers.empty())
      for (unsigned w = 0; w < m_workerCount; ++w)
        m_workers.emplace_back(&ThumbnailStore::Work, this);
  }
  m_wake.notify_all();
}

std::vector<std::shared_ptr<const Thumbnail>> ThumbnailStore::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_made;
}

std::uint32_t ThumbnailStore::Done() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_done;
}

std::uint32_t ThumbnailStore::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::uint32_t>(m_paths.size());
}

void ThumbnailStore::Work() {
  // Below the window's own thread, so that with every core decoding the
  // window still answers at once. Linux gives each thread its own nice value.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || m_next < m_paths.size(); });
    if (m_stopping) return;
    const std::uint64_t generation = m_generation;
    const std::size_t index = m_next++;
    const std::string path = m_paths[index];
    lock.unlock();

    auto made = std::make_shared<Thumbnail>();
    if (!m_maker(path, &made->rgb, &made->reason)) made->rgb.clear();

    lock.lock();
    if (generation != m_generation) continue;  // the set was replaced meanwhile
    m_made[index] = std::move(made);
    ++m_done;
    if (m_onArrival) {
      lock.unlock();
      m_onArrival();
      lock.lock();
    }
  }
}

}  // namespace ovix
