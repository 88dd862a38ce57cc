#include "frames/thumbnails.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>

#include "frames/decode_budget.h"
#include "frames/frame_pipeline.h"
#include "frames/frame_scale.h"
#include "frames/image_decode.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

// The nice value of a thumbnail worker, as for background work.
constexpr int kWorkerNice = 10;

// Thumbnails come after the frames of a conversion, which are admitted by
// their index, when both share the budget.
constexpr std::uint64_t kThumbnailOrder = std::uint64_t{1} << 32;

}  // namespace

bool MakeThumbnail(const std::string& path, Bytes* rgb, std::string* reason) {
  return MakeFinishedThumbnail(path, rgb, reason, false, PictureFinish());
}

bool MakeFinishedThumbnail(const std::string& path, Bytes* rgb, std::string* reason,
                           bool autoOrient, const PictureFinish& look) {
  // Thumbnails are admitted in the order they come; the decode's bytes are
  // held until the picture is freed.
  static std::atomic<std::uint64_t> arrivals{0};
  DecodeClaim claim(&SharedDecodeBudget(), kThumbnailOrder + arrivals++);
  Bytes bytes;
  RgbImage picture;
  if (!ReadImageFile(path, &bytes, reason)) return false;
  PictureFinish finish = look;
  if (autoOrient) {
    const ExifOrientation orientation = ReadExifOrientation(bytes.data(), bytes.size());
    finish.orientation = orientation.value;
    ClearTiffOrientation(&bytes, orientation);
  }
  if (!DecodeImageBytesAtLeast(std::move(bytes), kThumbnailSide, kThumbnailSide, &picture, reason,
                               &claim, &finish))
    return false;
  // The preview shows every picture stretched to the square, so the
  // thumbnail is stretched the same way.
  RgbImage square;
  if (!ScaleImage(picture, {kThumbnailSide, kThumbnailSide}, &square, reason)) return false;
  *rgb = std::move(square.pixels);
  return true;
}

ThumbnailStore::ThumbnailStore(Options options)
    : m_maker(std::move(options.maker)),
      m_onArrival(std::move(options.onArrival)),
      m_onStopping(std::move(options.onStopping)),
      m_workerCount(options.workers > 0 ? options.workers : UsableCores()) {}

ThumbnailStore::~ThumbnailStore() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_onStopping) m_onStopping();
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
    // The memory the process may use is learned again for each set.
    SharedDecodeBudget().SetLimit(DecodeBudgetBytes(m_workerCount));
    // The workers start with the first set and then wait for work between sets.
    // As many as the system will start; with none, the preview shows the
    // files without their pictures, and the next set tries again.
    for (unsigned w = static_cast<unsigned>(m_workers.size()); w < m_workerCount; ++w) {
      try {
        m_workers.emplace_back(&ThumbnailStore::Work, this);
      } catch (const std::system_error&) {
        break;
      }
    }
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

    std::shared_ptr<Thumbnail> made;
    try {
      made = std::make_shared<Thumbnail>();
      if (!m_maker(path, &made->rgb, &made->reason)) made->rgb.clear();
    } catch (const std::bad_alloc&) {
      made = std::make_shared<Thumbnail>();
      made->reason = "not enough memory for " + Quoted(path);
    }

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
