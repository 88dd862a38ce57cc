#pragma once
// A request to stop a conversion early. The program owns one token, which only
// its stop-signal handler sets; the conversion passes the token's flag down to
// the walk and the frame workers, which poll it between files and frames.

#include <atomic>

namespace ovix {

class CancellationToken {
 public:
  /// Async-signal-safe. The first signal is the one remembered.
  void Cancel(int signal) noexcept {
    int none = 0;
    m_signal.compare_exchange_strong(none, signal);
    m_cancelled.store(true);
  }
  bool IsCancelled() const noexcept { return m_signal.load() != 0; }
  /// The signal that asked for the stop, or 0.
  int Signal() const noexcept { return m_signal.load(); }
  /// What the layers below poll: true once the stop was asked for.
  const std::atomic<bool>& Flag() const noexcept { return m_cancelled; }

 private:
  // Set by a signal handler and read by worker threads: lock-free atomics are
  // safe for both (a volatile sig_atomic_t is not, across threads).
  std::atomic<int> m_signal{0};
  std::atomic<bool> m_cancelled{false};
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                "the stop flag must be lock-free");
};

}  // namespace ovix
