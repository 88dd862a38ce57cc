/*
 * Spreads indexed tasks over threads that share one counter, one failure slot and one exception
 * slot, all guarded by one mutex. The calling thread works as worker 0 beside the threads it
 * starts. It joins them before it reads the shared results, which then need no lock.
 */
#include "frames/frame_workers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "frames/frame_pipeline.h"

namespace ovix {

unsigned FrameWorkerCount(unsigned workers, std::uint32_t count) {
  const unsigned wanted = workers > 0 ? workers : UsableCores();
  // A count of 0 is taken as 1; 8 workers for 3 frames give 3.
  return std::max(1u, std::min<unsigned>(wanted, std::max<std::uint32_t>(count, 1)));
}

bool RunOnFrameWorkers(
    std::uint32_t count, unsigned workers, const std::atomic<bool>* cancelled,
    const std::function<bool(unsigned worker, std::uint32_t index, std::string* err)>& task,
    std::string* err) {
  const unsigned threads = FrameWorkerCount(workers, count);
  std::mutex mutex;
  std::uint32_t next = 0;
  std::uint32_t failed = count;  // the lowest index that failed
  std::string failure;
  std::exception_ptr outOfMemory;
  const auto work = [&](unsigned worker) {
    for (;;) {
      std::uint32_t index;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= count || failed < count || (cancelled && cancelled->load())) return;
        index = next++;
      }
      std::string why;
      if (!task(worker, index, &why)) {
        std::lock_guard<std::mutex> lock(mutex);
        // Tasks already running finish after a failure, and every lower index was handed out
        // before: if 7 fails first and then 5, 5 replaces it.
        if (index < failed) {
          failed = index;
          failure = why;
        }
      }
    }
  };
  // Memory that runs out on a worker ends the run on the calling thread, as
  // it would have there.
  const auto run = [&](unsigned worker) {
    try {
      work(worker);
    } catch (const std::bad_alloc&) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!outOfMemory) outOfMemory = std::current_exception();
      // Below every other index, so the other workers take no more.
      failed = 0;
    }
  };
  std::vector<std::thread> pool;
  // As many threads as the system will start; the calling thread is one.
  for (unsigned i = 1; i < threads; ++i) {
    try {
      pool.emplace_back(run, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0);
  for (std::thread& thread : pool) thread.join();
  if (outOfMemory) std::rethrow_exception(outOfMemory);
  if (failed < count) {
    *err = failure;
    return false;
  }
  // A cancel that comes after the last index was taken changes nothing, as every task has run.
  if (next < count) {
    *err = "interrupted";
    return false;
  }
  return true;
}

}  // namespace ovix
