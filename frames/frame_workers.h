#pragma once
// Work on frames that needs no reordering, spread over the frame workers: one
// thread per usable core, each taking the next index in rising order.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace ovix {

/// Does `task(worker, index, err)` once for every index in [0, count) on `workers`
/// threads (0: one per usable core); `worker` in [0, workers) names the thread,
/// so that each may keep state of its own. Indices are taken in rising order,
/// so one worker's indices rise too. No index is taken after a failure or once
/// `cancelled` (may be null) is true. False with the failure of the lowest
/// index that failed, or "interrupted" when cancelled first. Where the system
/// starts fewer threads, fewer workers do the work (the calling thread is
/// always one). A std::bad_alloc on any of them stops the others and is
/// thrown again on the calling thread once they have ended.
bool RunOnFrameWorkers(
    std::uint32_t count, unsigned workers, const std::atomic<bool>* cancelled,
    const std::function<bool(unsigned worker, std::uint32_t index, std::string* err)>& task,
    std::string* err);

/// The number of threads RunOnFrameWorkers uses for `workers` and `count`.
unsigned FrameWorkerCount(unsigned workers, std::uint32_t count);

}  // namespace ovix
