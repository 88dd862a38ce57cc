#include "frames/decode_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ovix {

namespace {

constexpr std::uint64_t kKibibyte = 1024;
constexpr std::uint64_t kFallbackMemory = std::uint64_t{1} << 30;
// Each new thread maps its stack (8 MiB by default) and, once it allocates,
// glibc gives it an arena of its own that reserves 64 MiB of address space.
constexpr std::uint64_t kThreadAddressSpace = std::uint64_t{72} << 20;
// Decoded pictures may take half of what the process may use: the encoded
// frames, the decoders' own tables and the rest of the program need room too.
constexpr std::uint64_t kBudgetShare = 2;
// cgroup v1 says "no limit" with a number near 2^63 (v2 says "max").
constexpr std::uint64_t kNoCgroupLimit = std::uint64_t{1} << 62;

// The first number in the file at `path`, or nothing ("max", no such file).
std::optional<std::uint64_t> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

// The value of "Key:  N kB" in a /proc file, in bytes.
std::optional<std::uint64_t> ReadKibibytes(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() ||
        line[key.size()] != ':')
      continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t value = 0;
    if (fields >> value) return value * kKibibyte;
  }
  return std::nullopt;
}

void KeepLowest(std::optional<std::uint64_t>* lowest, std::uint64_t value) {
  if (!*lowest || value < **lowest) *lowest = value;
}

// The lowest room left (limit less usage) in the cgroup `path` of the
// hierarchy mounted at `root` and in each cgroup above it, whose limits hold
// too.
void KeepCgroupRoom(const std::string& root, std::string path, const char* limitFile,
                    const char* usageFile, std::optional<std::uint64_t>* room) {
  for (;;) {
    const std::string dir = root + (path == "/" ? "" : path);
    const auto limit = ReadNumber(dir + "/" + limitFile);
    const auto usage = ReadNumber(dir + "/" + usageFile);
    if (limit && *limit < kNoCgroupLimit)
      KeepLowest(room, usage && *usage < *limit ? *limit - *usage : 0);
    if (path.empty() || path == "/") return;
    path.erase(path.rfind('/'));
    if (path.empty()) path = "/";
  }
}

}  // namespace

std::optional<std::uint64_t> ReadCgroupRoom(const std::string& cgroupFile,
                                            const std::string& mountRoot) {
  std::optional<std::uint64_t> room;
  std::ifstream in(cgroupFile);
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty())
      KeepCgroupRoom(mountRoot, path, "memory.max", "memory.current", &room);
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      KeepCgroupRoom(mountRoot + "/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes",
                     &room);
  }
  return room;
}

bool ParseMemorySize(const std::string& text, std::uint64_t* bytes) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
  }
  if (digits == 0 || value == 0 || text.size() > digits + 1) return false;
  unsigned shift = 0;
  if (text.size() == digits + 1) {
    switch (text[digits]) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        return false;
    }
  }
  if (value > UINT64_MAX >> shift) return false;
  *bytes = value << shift;
  return true;
}

MemoryFacts ReadMemoryFacts() {
  MemoryFacts facts;
  facts.available = ReadKibibytes("/proc/meminfo", "MemAvailable");
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    facts.addressLimit = static_cast<std::uint64_t>(limit.rlim_cur);
  facts.addressUsed = ReadKibibytes("/proc/self/status", "VmSize").value_or(0);
  facts.cgroupRoom = ReadCgroupRoom("/proc/self/cgroup", "/sys/fs/cgroup");
  return facts;
}

std::uint64_t UsableMemory(const MemoryFacts& facts, unsigned workers) {
  std::optional<std::uint64_t> usable;
  if (facts.available) KeepLowest(&usable, *facts.available);
  if (facts.addressLimit) {
    const std::uint64_t taken = facts.addressUsed + workers * kThreadAddressSpace;
    KeepLowest(&usable, *facts.addressLimit > taken ? *facts.addressLimit - taken : 0);
  }
  if (facts.cgroupRoom) KeepLowest(&usable, *facts.cgroupRoom);
  return usable.value_or(kFallbackMemory);
}

std::uint64_t DecodeBudgetBytes(unsigned workers) {
  const char* given = std::getenv("OVIX_MEMORY");
  std::uint64_t bytes = 0;
  if (given && ParseMemorySize(given, &bytes)) return bytes;
  return UsableMemory(ReadMemoryFacts(), workers) / kBudgetShare;
}

void DecodeBudget::SetLimit(std::uint64_t limit) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = limit;
  }
  m_changed.notify_all();
}

std::uint64_t DecodeBudget::Limit() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_limit;
}

std::uint64_t DecodeBudget::InUse() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inUse;
}

bool DecodeBudget::First(const std::pair<std::uint64_t, std::uint64_t>& request) const {
  return m_waiting.empty() || request <= *m_waiting.begin();
}

void DecodeBudget::Acquire(std::uint64_t order, std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const std::pair<std::uint64_t, std::uint64_t> request{order, m_arrivals++};
  const auto admissible = [&] {
    return First(request) && (m_inUse == 0 || bytes <= m_limit - std::min(m_limit, m_inUse));
  };
  if (!admissible()) {
    m_waiting.insert(request);
    if (m_observer) m_observer(order);
    m_changed.wait(lock, admissible);
    m_waiting.erase(request);
  }
  m_inUse += bytes;
  // The next in order may fit beside this one.
  m_changed.notify_all();
}

void DecodeBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inUse -= std::min(m_inUse, bytes);
  }
  m_changed.notify_all();
}

void DecodeBudget::SetWaitObserver(std::function<void(std::uint64_t)> observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_observer = std::move(observer);
}

DecodeBudget& SharedDecodeBudget() {
  static DecodeBudget budget(DecodeBudgetBytes(1));
  return budget;
}

void DecodeClaim::Admit(std::uint64_t bytes) {
  if (!m_budget || bytes == 0) return;
  m_budget->Acquire(m_order, bytes);
  m_bytes += bytes;
}

}  // namespace ovix
