/*
 * Encodes a movie's frames in parallel into scratch files and later appends those files, in frame
 * order, to an open output file. Fill creates the scratch directory, starts the workers and waits
 * while they take frame indices from one FillJob, whose mutex guards the counters and the failure
 * they share. It returns a store only once each frame is written and has the dimensions of frame
 * 0. CopyTo then checks the files against the byte sizes recorded there. Destroying the scratch
 * directory deletes the files, so copying must happen while the store exists.
 */
#include "movie/frame_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "movie/interrupt.h"

namespace ovix {

namespace {

// The largest value, so `index < failedFrame` holds for the first failure as well as for a lower
// one that comes later. Real indices stay below the frame count and cannot reach it.
constexpr std::uint32_t kNoFrame = UINT32_MAX;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string SystemError(int error) { return std::strerror(error); }

struct FrameResult {
  std::uint32_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Shared state of one Fill: the workers take frame indices in order, so every
// frame below the first failure has been started and will be heard from.
struct FillJob {
  FillJob(const FrameSource& s, FrameProgress* p, const std::string& d)
      : source(s), progress(p), directory(d) {}

  const FrameSource& source;
  FrameProgress* progress;
  const std::string& directory;

  // Held for each access to the fields below while workers run; Fill reads `results` without it
  // once the threads are joined.
  std::mutex mutex;
  std::condition_variable finished;
  std::uint32_t next = 0;
  std::uint32_t done = 0;
  // Workers that have not left their loop. Fill waits for this to reach zero, not for `done` to
  // reach the count, because a failure or an interrupt leaves frames unstarted.
  std::uint32_t running = 0;
  std::uint32_t failedFrame = kNoFrame;
  std::string failure;
  std::vector<FrameResult> results;
};

bool WriteScratchFrame(const std::string& path, const Bytes& jpeg, std::string* err) {
  // O_EXCL makes an existing file of that name an error instead of overwriting it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *err = "cannot create scratch frame " + Quoted(path) + ": " + SystemError(errno);
    return false;
  }
  const bool written = WriteAll(fd, jpeg.data(), jpeg.size());
  // Saved before close, which may set errno itself. When both calls fail, the write's error is the
  // one reported.
  const int writeError = errno;
  if (close(fd) != 0 && written) {
    *err = "cannot write scratch frame " + Quoted(path) + ": " + SystemError(errno);
    return false;
  }
  if (!written) {
    *err = "cannot write scratch frame " + Quoted(path) + ": " + SystemError(writeError);
    return false;
  }
  return true;
}

// Decodes, checks, encodes and stores one frame. The message names the file.
bool MakeScratchFrame(FillJob& job, std::uint32_t index, FrameResult* result, std::string* err) {
  const std::string& path = job.source.FramePath(index);
  EncodedFrame frame;
  std::string why;
  if (!job.source.EncodeFrame(index, &frame, &why)) {
    *err = "cannot use image " + Quoted(path) + ": " + why;
    return false;
  }
  // Comes before any use of the JPEG, since a source may leave an oversized frame unencoded.
  if (frame.width > kMaxFrameSide || frame.height > kMaxFrameSide) {
    *err = "image " + Quoted(path) + " is " + std::to_string(frame.width) + " x " +
           std::to_string(frame.height) + " pixels; a frame may be at most " +
           std::to_string(kMaxFrameSide) + " pixels wide and high";
    return false;
  }
  // Sizes are kept in 32 bits, so this bound ensures that the cast below cuts nothing off.
  if (frame.jpeg.size() > UINT32_MAX) {
    *err = "the JPEG of image " + Quoted(path) + " is larger than 4 GiB";
    return false;
  }
  if (!WriteScratchFrame(job.directory + "/qtvr_" + std::to_string(index) + ".jpg", frame.jpeg, err))
    return false;
  result->size = static_cast<std::uint32_t>(frame.jpeg.size());
  result->width = frame.width;
  result->height = frame.height;
  return true;
}

void RunWorker(FillJob& job) {
  const std::uint32_t count = job.source.FrameCount();
  for (;;) {
    std::uint32_t index;
    {
      std::lock_guard<std::mutex> lock(job.mutex);
      // A failure or an interrupt only stops new frames from being taken; frames already started
      // run to their end and still report.
      if (job.next >= count || job.failedFrame != kNoFrame || InterruptRequested()) break;
      index = job.next++;
      // Announced under the lock: the announcements come in frame order, each
      // before its frame is decoded.
      if (job.progress) job.progress->OnFrameStarted(index, count, job.source.FramePath(index));
    }
    FrameResult result;
    std::string err;
    const bool ok = MakeScratchFrame(job, index, &result, &err);
    std::lock_guard<std::mutex> lock(job.mutex);
    // With frames 5 and 6 in work, 6 may fail first and be recorded; if 5 then fails, it replaces
    // 6. The reported failure thus does not depend on which thread finished first.
    if (ok) {
      job.results[index] = result;
    } else if (index < job.failedFrame) {
      job.failedFrame = index;
      job.failure = err;
    }
    ++job.done;
  }
  std::lock_guard<std::mutex> lock(job.mutex);
  --job.running;
  job.finished.notify_all();
}

}  // namespace

// Continues after short writes until all bytes are out. A signal restarts the write unless an
// interrupt was requested. Callers read errno right after a false result.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR && !InterruptRequested()) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Counts the processors this process may run on, which can be fewer than the machine has.
// hardware_concurrency may return 0 when it cannot tell, hence the final fallback to 1.
unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// An empty TMPDIR counts as unset. Returns null with the reason in `err` on failure.
std::unique_ptr<ScratchDirectory> ScratchDirectory::Create(std::string* err) {
  const char* tmpdir = std::getenv("TMPDIR");
  const bool fromEnvironment = tmpdir != nullptr && *tmpdir != '\0';
  const std::string base = fromEnvironment ? tmpdir : "/tmp";
  std::string pattern = base + "/ovix-XXXXXX";
  // mkdtemp replaces the six X characters in place, so afterwards `pattern` is the path of the new
  // directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    *err = "cannot create a scratch directory in " + Quoted(base) +
           (fromEnvironment ? " (TMPDIR)" : "") + ": " + SystemError(errno);
    return nullptr;
  }
  return std::unique_ptr<ScratchDirectory>(new ScratchDirectory(pattern));
}

ScratchDirectory::~ScratchDirectory() {
  // The directory holds only the frames this program put there.
  if (DIR* dir = opendir(m_path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // rmdir removes only an empty directory, so the entries have to go first.
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
  }
  rmdir(m_path.c_str());
}

std::unique_ptr<FrameStore> FrameStore::Fill(const FrameSource& source, FrameProgress* progress,
                                             unsigned workers, std::string* err) {
  std::unique_ptr<FrameStore> store(new FrameStore);
  // The store takes the directory before any frame is written, so each early return below also
  // removes the scratch files.
  store->m_directory = ScratchDirectory::Create(err);
  if (!store->m_directory) return nullptr;

  const std::uint32_t count = source.FrameCount();
  if (workers == 0) workers = UsableCores();
  if (workers > count) workers = count;

  FillJob job(source, progress, store->m_directory->path());
  // Sized before the threads start, so workers assign to their own index and the vector never
  // grows under them. `running` is also set first; otherwise the wait loop could see zero and end
  // early.
  job.results.resize(count);
  job.running = workers;
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(RunWorker, std::ref(job));
  {
    std::unique_lock<std::mutex> lock(job.mutex);
    while (job.running > 0) {
      // Workers notify only when they exit, so during the work it is mostly the 40 ms timeout that
      // drives the progress calls. An early wake-up does no harm, because the loop tests `running`
      // again.
      job.finished.wait_for(lock, std::chrono::milliseconds(40));
      if (progress && job.running > 0) {
        const std::uint32_t done = job.done;
        // The callback runs without the lock, so a slow one does not hold up workers that need it
        // to take or finish a frame.
        lock.unlock();
        progress->OnWaiting(done, count);
        lock.lock();
      }
    }
  }
  for (std::thread& t : threads) t.join();

  // Without a failure, an interrupt may have left results unfilled, so they cannot be compared. A
  // recorded failure takes precedence, as every frame below it has finished.
  if (InterruptRequested() && job.failedFrame == kNoFrame) {
    *err = "interrupted";
    return nullptr;
  }
  // A frame whose size differs from frame 0's fails like a frame that cannot
  // be decoded: whichever comes first in frame order is reported.
  const std::uint32_t checked = job.failedFrame == kNoFrame ? count : job.failedFrame;
  // With a failure at frame 7, frames 1 to 6 are compared and a mismatch at 3 is reported instead.
  // With a failure at frame 0 the loop does not run, so its unfilled result is never used as the
  // reference.
  for (std::uint32_t i = 1; i < checked; ++i) {
    const FrameResult& first = job.results[0];
    const FrameResult& frame = job.results[i];
    if (frame.width != first.width || frame.height != first.height) {
      *err = "image " + Quoted(source.FramePath(i)) + " is " + std::to_string(frame.width) + " x " +
             std::to_string(frame.height) + " pixels, but the first frame " +
             Quoted(source.FramePath(0)) + " is " + std::to_string(first.width) + " x " +
             std::to_string(first.height) + "; all frames must have the same size";
      return nullptr;
    }
  }
  if (job.failedFrame != kNoFrame) {
    *err = job.failure;
    return nullptr;
  }
  store->m_width = job.results[0].width;
  store->m_height = job.results[0].height;
  store->m_sizes.reserve(count);
  for (const FrameResult& r : job.results) store->m_sizes.push_back(r.size);
  return store;
}

FrameStore::~FrameStore() = default;

// Summed in 64 bits because a single size may already come close to the 32-bit limit.
std::uint64_t FrameStore::TotalSize() const {
  std::uint64_t total = 0;
  for (std::uint32_t size : m_sizes) total += size;
  return total;
}

// Must build the same name that MakeScratchFrame wrote, or CopyTo will not find the file.
std::string FrameStore::FramePath(std::uint32_t index) const {
  return m_directory->path() + "/qtvr_" + std::to_string(index) + ".jpg";
}

// Appends at the current position of `out`. On failure, bytes already written stay there.
bool FrameStore::CopyTo(int out, const std::string& outputName, std::string* err) const {
  // A plain read/write loop through one buffer: copy_file_range, measured
  // against it, copied these small files more slowly.
  std::vector<std::uint8_t> buffer(1 << 20);
  // Writing back to the disk starts behind the copy, so that the flush before
  // the rename waits only for the last few megabytes.
  constexpr off_t kWritebackStep = 8 << 20;
  off_t flushed = 0;
  // lseek gives -1 when `out` cannot seek, such as a pipe; the writeback step below is then
  // skipped.
  off_t position = lseek(out, 0, SEEK_CUR);
  for (std::uint32_t i = 0; i < m_sizes.size(); ++i) {
    const std::string path = FramePath(i);
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      *err = "cannot read scratch frame " + Quoted(path) + ": " + SystemError(errno);
      return false;
    }
    std::uint64_t copied = 0;
    bool ok = true;
    for (;;) {
      if (InterruptRequested()) {
        *err = "interrupted";
        ok = false;
        break;
      }
      const ssize_t n = read(in, buffer.data(), buffer.size());
      // Goes back through the interrupt test, so a requested stop is reported as such and not as a
      // read error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *err = "cannot read scratch frame " + Quoted(path) + ": " + SystemError(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) {
        *err = "cannot write " + Quoted(outputName) + ": " + SystemError(errno);
        ok = false;
        break;
      }
      copied += static_cast<std::uint64_t>(n);
    }
    close(in);
    if (!ok) return false;
    // Each 'stsz' entry must equal the bytes appended for its frame.
    if (copied != m_sizes[i]) {
      *err = "scratch frame " + Quoted(path) + " changed while the movie was written";
      return false;
    }
    if (position >= 0) {
      position += static_cast<off_t>(copied);
      // Tested once per frame, so a range can exceed 8 MiB: going from 7 to 10 MiB submits all 10.
      // `flushed` starts at 0, so the first range also covers what precedes the frames.
      if (position - flushed >= kWritebackStep) {
        // Only a hint: where it is refused, the flush before the rename does it all.
        sync_file_range(out, flushed, position - flushed, SYNC_FILE_RANGE_WRITE);
        flushed = position;
      }
    }
  }
  return true;
}

}  // namespace ovix
