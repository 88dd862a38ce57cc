#include "movie/interrupt.h"

#include <atomic>

namespace ovix {

namespace {
// Set by a signal handler and read by the worker threads: a lock-free atomic
// is safe for both (a volatile sig_atomic_t is not, across threads).
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be lock-free");
}  // namespace

void RequestInterrupt(int signal) {
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);  // the first signal is the one reported
}
bool InterruptRequested() { return g_signal.load() != 0; }
int InterruptSignal() { return g_signal.load(); }

}  // namespace ovix
