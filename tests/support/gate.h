#pragma once
// A gate that holds the threads reaching it until the test opens it: a test
// orders what a worker does against what it checks, instead of waiting for
// some time and hoping the worker got there.

#include <condition_variable>
#include <mutex>

namespace ovix::test {

class Gate {
 public:
  /// Counts the caller as arrived, then waits until the gate is open.
  void Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }

  /// Lets every waiting and later caller through.
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

  /// Waits until `count` callers have arrived at the gate.
  void AwaitArrivals(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this, count] { return m_arrived >= count; });
  }

  /// How many callers have arrived, whether they passed or still wait.
  int Arrived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrived;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_arrived = 0;
};

}  // namespace ovix::test
