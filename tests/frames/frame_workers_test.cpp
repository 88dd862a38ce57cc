// Work spread over the frame workers: memory that runs out on a worker
// reaches the calling thread as it would have there, once every worker has
// ended, and no index is taken after it.

#include "frames/frame_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace ovix::test {
namespace {

TEST(FrameWorkers, MemoryRunningOutOnAWorkerIsThrownOnTheCallingThread) {
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    std::mutex mutex;
    std::set<std::uint32_t> taken;
    std::atomic<unsigned> running{0};
    std::string err;
    const auto task = [&](unsigned, std::uint32_t index, std::string*) {
      ++running;
      struct Leave {
        std::atomic<unsigned>& count;
        ~Leave() { --count; }
      } leave{running};
      {
        std::lock_guard<std::mutex> lock(mutex);
        taken.insert(index);
      }
      if (index == 5) throw std::bad_alloc();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    };
    EXPECT_THROW(RunOnFrameWorkers(100, workers, nullptr, task, &err), std::bad_alloc);
    EXPECT_EQ(running.load(), 0u) << "a worker still runs";
    // The others stop at their next index.
    EXPECT_LE(taken.size(), 5u + workers);
    EXPECT_EQ(taken.count(5), 1u);
  }
}

}  // namespace
}  // namespace ovix::test
