#pragma once
// How many bytes of decoded pictures the workers may hold at once. A decode
// waits until the bytes it will hold (known from the file's header) fit in
// the budget beside those of the decodes under way; one that is larger than
// the whole budget goes alone, once nothing else is decoding. Waiting decodes
// are admitted lowest order first (the frame workers give the frame index),
// so that the frame the reorder window needs next is never passed over by
// later ones. A holder never waits for anything while it holds its bytes, so
// every waiting decode is admitted in the end.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ovix {

/// Reads a byte count, with an optional suffix K, M or G (powers of 1024), as
/// OVIX_MEMORY holds it: "268435456", "512M", "2G". False when `text` is not
/// a positive count of that form.
bool ParseMemorySize(const std::string& text, std::uint64_t* bytes);

/// What the machine and the process's limits say about its memory.
struct MemoryFacts {
  std::optional<std::uint64_t> available;     // the machine's MemAvailable
  std::optional<std::uint64_t> addressLimit;  // RLIMIT_AS
  std::uint64_t addressUsed = 0;              // the address space the process holds now
  std::optional<std::uint64_t> cgroupRoom;    // the tightest cgroup limit less its usage
};

/// Reads the facts of this process from /proc, getrlimit and its cgroups.
MemoryFacts ReadMemoryFacts();

/// The least room left in the cgroups that `cgroupFile` (as
/// /proc/self/cgroup) names, in the hierarchies mounted at `mountRoot` (as
/// /sys/fs/cgroup): memory.max less memory.current under v2, and the memory
/// controller's memory.limit_in_bytes less memory.usage_in_bytes under v1,
/// in each cgroup and every one above it. Nothing when no limit is set.
std::optional<std::uint64_t> ReadCgroupRoom(const std::string& cgroupFile,
                                            const std::string& mountRoot);

/// The memory a process may still take, `workers` threads of it to come: the
/// lowest of the machine's available memory, the room left under the
/// address-space limit (less the stack and allocator arena each new thread
/// reserves) and the room left in its cgroups. 1 GiB when nothing is known.
std::uint64_t UsableMemory(const MemoryFacts& facts, unsigned workers);

/// The decode budget of this process: OVIX_MEMORY when it holds a byte count,
/// otherwise half of UsableMemory(ReadMemoryFacts(), workers).
std::uint64_t DecodeBudgetBytes(unsigned workers);

class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t limit) : m_limit(limit) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  /// Sets the budget for the decodes admitted from now on.
  void SetLimit(std::uint64_t limit);
  std::uint64_t Limit() const;
  /// The bytes held by admitted decodes.
  std::uint64_t InUse() const;

  /// Waits until `bytes` may be held: until no request of a lower order (or
  /// of the same order that came first) waits, and the bytes fit beside
  /// those in use or nothing is in use.
  void Acquire(std::uint64_t order, std::uint64_t bytes);
  /// Gives back bytes of an Acquire.
  void Release(std::uint64_t bytes);

  /// Called with the order of each request that has to wait, just before it
  /// waits (with the budget's lock held: it must not call back into the
  /// budget).
  void SetWaitObserver(std::function<void(std::uint64_t order)> observer);

 private:
  bool First(const std::pair<std::uint64_t, std::uint64_t>& request) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint64_t m_limit;
  std::uint64_t m_inUse = 0;
  std::uint64_t m_arrivals = 0;
  // Waiting requests by (order, arrival).
  std::set<std::pair<std::uint64_t, std::uint64_t>> m_waiting;
  std::function<void(std::uint64_t)> m_observer;
};

/// The budget that every pool of workers of this process shares.
DecodeBudget& SharedDecodeBudget();

/// One decode's hold on a budget, given back when it ends. With no budget
/// every decode is admitted at once.
class DecodeClaim {
 public:
  DecodeClaim(DecodeBudget* budget, std::uint64_t order) : m_budget(budget), m_order(order) {}
  ~DecodeClaim() {
    if (m_budget && m_bytes > 0) m_budget->Release(m_bytes);
  }
  DecodeClaim(const DecodeClaim&) = delete;
  DecodeClaim& operator=(const DecodeClaim&) = delete;

  /// Waits until the budget admits `bytes`, which the claim then holds. Called
  /// once per claim, before the decode allocates its picture.
  void Admit(std::uint64_t bytes);

 private:
  DecodeBudget* m_budget;
  std::uint64_t m_order;
  std::uint64_t m_bytes = 0;
};

}  // namespace ovix
