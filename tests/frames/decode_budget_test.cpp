// The decode budget: which decodes it admits and in what order, the frame
// workers that never stall on it, the bytes a decode is counted for, the
// budget that the memory limits and OVIX_MEMORY set, and a conversion and a
// preview of huge photos in a child held to a memory limit.

#include "frames/decode_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frames/frame_pipeline.h"
#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "frames/thumbnails.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "support/jpeg_fixtures.h"
#include "support/process.h"
#include "support/test_frames.h"

namespace ovix::test {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Requests to a budget, each on a thread of its own, and what became of them.
class BudgetClient {
 public:
  explicit BudgetClient(DecodeBudget& budget) : m_budget(budget) {
    budget.SetWaitObserver([this](std::uint64_t order) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_waited.push_back(order);
      m_changed.notify_all();
    });
  }
  ~BudgetClient() {
    for (std::thread& t : m_threads) t.join();
  }
  void Ask(std::uint64_t order, std::uint64_t bytes) {
    m_threads.emplace_back([this, order, bytes] {
      m_budget.Acquire(order, bytes);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_admitted.push_back(order);
      m_changed.notify_all();
    });
  }
  /// Blocks until the request of `order` waits or is admitted; whether it waited.
  bool Waits(std::uint64_t order) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return Has(m_waited, order) || Has(m_admitted, order); });
    return Has(m_waited, order);
  }
  /// Blocks until the request of `order` is admitted.
  void Admitted(std::uint64_t order) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return Has(m_admitted, order); });
  }

 private:
  static bool Has(const std::vector<std::uint64_t>& v, std::uint64_t order) {
    return std::find(v.begin(), v.end(), order) != v.end();
  }
  DecodeBudget& m_budget;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::uint64_t> m_waited, m_admitted;
  std::vector<std::thread> m_threads;
};

TEST(DecodeBudget, AdmitsWhatFitsAndTheLowestOrderFirst) {
  DecodeBudget budget(100);
  BudgetClient client(budget);
  budget.Acquire(0, 60);
  client.Ask(2, 50);
  EXPECT_TRUE(client.Waits(2)) << "60 + 50 would pass the budget";
  client.Ask(3, 10);
  EXPECT_TRUE(client.Waits(3)) << "it fits, but the request of order 2 waits before it";
  client.Ask(1, 30);
  EXPECT_FALSE(client.Waits(1)) << "it fits, and no request of a lower order waits";
  EXPECT_EQ(budget.InUse(), 90u);

  budget.Release(60);
  budget.Release(30);
  client.Admitted(2);
  client.Admitted(3);
  EXPECT_EQ(budget.InUse(), 60u);
}

TEST(DecodeBudget, ADecodeLargerThanTheBudgetGoesAloneOnceNothingElseIsDecoding) {
  DecodeBudget budget(100);
  BudgetClient client(budget);
  budget.Acquire(0, 30);
  client.Ask(1, 250);
  EXPECT_TRUE(client.Waits(1));
  client.Ask(2, 10);
  EXPECT_TRUE(client.Waits(2)) << "it fits, but the request of order 1 waits before it";
  budget.Release(30);
  client.Admitted(1);
  // 250 + 10 would pass the budget, so the small one still waits.
  EXPECT_EQ(budget.InUse(), 250u);
  budget.Release(250);
  client.Admitted(2);
  EXPECT_EQ(budget.InUse(), 10u);
}

// Frames that cost what `costs` says, 16 x 8 pixels each. Frame `heldBefore`
// waits at a gate before it asks the budget, frame `heldAfter` once it has
// been admitted; the source notes what the budget held at each admission,
// and which frames had to wait for it.
class BudgetedFrames : public FixedFrames {
 public:
  BudgetedFrames(std::vector<std::uint64_t> costs, DecodeBudget& budget)
      : FixedFrames(std::vector<std::uint32_t>(costs.size(), 100), 16, 8),
        m_costs(std::move(costs)),
        m_budget(budget),
        m_heldAt(m_costs.size(), 0) {
    budget.SetWaitObserver([this](std::uint64_t order) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_waited.push_back(static_cast<std::uint32_t>(order));
      m_changed.notify_all();
    });
  }

  bool DecodeFrameClaimed(std::uint32_t index, DecodeClaim& claim, RgbImage* image,
                          std::string* reason) const override {
    if (index == heldBefore) WaitFor([this] { return m_beforeOpen; });
    claim.Admit(m_costs[index]);
    // Read before taking this source's lock: the budget calls the wait
    // observer, which takes that lock, with its own lock held.
    const std::uint64_t inUse = m_budget.InUse();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_heldAt[index] = inUse;
      m_decoded.push_back(index);
      m_changed.notify_all();
    }
    if (index == heldAfter) WaitFor([this] { return m_afterOpen; });
    return DecodeFrame(index, image, reason);
  }

  void OpenBefore() { Open(&m_beforeOpen); }
  void OpenAfter() { Open(&m_afterOpen); }
  /// Blocks until frame `index` has been admitted.
  void WaitForDecode(std::uint32_t index) const {
    WaitFor([&] { return Has(m_decoded, index); });
  }
  /// Blocks until frame `index` waits for the budget or is admitted; whether it waited.
  bool Waits(std::uint32_t index) const {
    WaitFor([&] { return Has(m_waited, index) || Has(m_decoded, index); });
    std::lock_guard<std::mutex> lock(m_mutex);
    return Has(m_waited, index);
  }
  std::vector<std::uint64_t> HeldAt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heldAt;
  }

  std::uint32_t heldBefore = UINT32_MAX, heldAfter = UINT32_MAX;

 private:
  static bool Has(const std::vector<std::uint32_t>& v, std::uint32_t index) {
    return std::find(v.begin(), v.end(), index) != v.end();
  }
  template <typename Ready>
  void WaitFor(Ready ready) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, ready);
  }
  void Open(bool* gate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *gate = true;
    m_changed.notify_all();
  }

  std::vector<std::uint64_t> m_costs;
  const DecodeBudget& m_budget;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  mutable std::vector<std::uint64_t> m_heldAt;
  mutable std::vector<std::uint32_t> m_decoded;
  std::vector<std::uint32_t> m_waited;
  bool m_beforeOpen = false, m_afterOpen = false;
};

class OrderSink : public FrameSink {
 public:
  bool TakeFrame(std::uint32_t index, const EncodedFrame&, std::string*) override {
    taken.push_back(index);
    return true;
  }
  std::vector<std::uint32_t> taken;
};

TEST(FramePipeline, AHugeFrameGetsTheBudgetWhileLaterFramesWaitInTheWindow) {
  // Frame 2 is admitted and done before frame 1 asks for more than the whole
  // budget; frame 1 is next for the window, so frame 2 must have given its
  // bytes back while it waits there, or neither could ever move.
  DecodeBudget budget(100);
  BudgetedFrames frames({60, 250, 30, 30, 30, 30}, budget);
  frames.heldAfter = 0;
  frames.heldBefore = 1;
  OrderSink sink;
  PipelineOptions options;
  options.workers = 3;
  options.windowPerWorker = 1;
  options.budget = &budget;
  std::string err;
  bool ok = false;
  std::thread run([&] { ok = RunFramePipeline(frames, sink, options, &err); });
  // Frame 0 holds its bytes before frame 1 asks, whichever worker came first.
  frames.WaitForDecode(0);
  frames.WaitForDecode(2);
  frames.OpenBefore();
  EXPECT_TRUE(frames.Waits(1)) << "frame 1 waits for frame 0";
  frames.OpenAfter();
  run.join();

  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(sink.taken, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  const std::vector<std::uint64_t> held = frames.HeldAt();
  EXPECT_EQ(held[1], 250u) << "frame 1 was decoded alone";
  for (std::size_t i = 0; i < held.size(); ++i)
    if (i != 1) {
      EXPECT_LE(held[i], 100u) << "frame " << i;
    }
  EXPECT_EQ(budget.InUse(), 0u);
}

TEST(DecodeBudget, CountsTheBytesEachDecodeHolds) {
  const RgbImage picture = DrawFrame(640, 480, 3);
  const auto bytes = [](const std::string& file) { return Bytes(file.begin(), file.end()); };
  const struct {
    const char* name;
    Bytes file;
    unsigned minSide;
    std::uint64_t expected;
  } cases[] = {
      // libjpeg's 2/8 scale, 160 x 120 RGB, is the least that covers 100 x 100.
      {"baseline thumbnail", bytes(JpegFixture(picture, JpegFlavour::kBaseline)), 100,
       160 * 120 * 3},
      {"baseline frame", bytes(JpegFixture(picture, JpegFlavour::kBaseline)), 65535, 640 * 480 * 3},
      // Every coefficient is kept, whatever the scale: at 4:2:0, 80 x 60
      // luma blocks and 40 x 30 of each chroma, 64 coefficients of 2 bytes.
      {"progressive thumbnail", bytes(JpegFixture(picture, JpegFlavour::kProgressive)), 100,
       160 * 120 * 3 + (80 * 60 + 2 * 40 * 30) * 128},
      {"progressive frame", bytes(JpegFixture(picture, JpegFlavour::kProgressive)), 65535,
       640 * 480 * 3 + (80 * 60 + 2 * 40 * 30) * 128},
      // libpng and the toolkit decode the whole picture, whatever the
      // thumbnail needs, and our picture holds an alpha byte beside the RGB.
      {"PNG thumbnail", bytes(DeclaringFile(Format::kPng, 640, 480, 4000)), 100, 640 * 480 * 9},
      {"GIF frame", bytes(DeclaringFile(Format::kGif, 640, 480, 4000)), 65535, 640 * 480 * 9},
      {"no known header", bytes("not a picture at all"), 100, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeBytesNeeded(c.file, c.minSide, c.minSide), c.expected) << c.name;
}

TEST(DecodeBudget, ReadsOvixMemory) {
  const struct {
    const char* text;
    bool ok;
    std::uint64_t bytes;
  } cases[] = {
      {"268435456", true, 268435456},
      {"512K", true, 512 * 1024},
      {"64M", true, 64 * kMiB},
      {"3G", true, 3 * kGiB},
      {"", false, 0},
      {"0", false, 0},
      {"64MB", false, 0},
      {"64m", false, 0},
      {"-1", false, 0},
      {" 64M", false, 0},
      {"18446744073709551616", false, 0},  // 2^64
      {"17179869184G", false, 0},          // 2^64 bytes
  };
  for (const auto& c : cases) {
    std::uint64_t bytes = 0;
    EXPECT_EQ(ParseMemorySize(c.text, &bytes), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  ScopedEnv memory("OVIX_MEMORY", "96M");
  EXPECT_EQ(DecodeBudgetBytes(15), 96 * kMiB);
}

TEST(DecodeBudget, TheLowestOfTheMemoryLimitsBounds) {
  const auto facts = [](std::optional<std::uint64_t> available,
                        std::optional<std::uint64_t> addressLimit, std::uint64_t addressUsed,
                        std::optional<std::uint64_t> cgroupRoom) {
    MemoryFacts f;
    f.available = available;
    f.addressLimit = addressLimit;
    f.addressUsed = addressUsed;
    f.cgroupRoom = cgroupRoom;
    return f;
  };
  const struct {
    const char* name;
    MemoryFacts facts;
    unsigned workers;
    std::uint64_t expected;
  } cases[] = {
      {"nothing known", facts({}, {}, 0, {}), 4, kGiB},
      {"the machine", facts(8 * kGiB, {}, 0, {}), 4, 8 * kGiB},
      // Each worker thread reserves its stack and an allocator arena: 72 MiB.
      {"the address space", facts(8 * kGiB, 4 * kGiB, kGiB, {}), 2, 3 * kGiB - 144 * kMiB},
      {"an address space already used up", facts(8 * kGiB, kGiB, kGiB - kMiB, {}), 1, 0},
      {"the cgroup", facts(8 * kGiB, 16 * kGiB, kGiB, 2 * kGiB), 8, 2 * kGiB},
      {"the machine below the rest", facts(kGiB, 16 * kGiB, kGiB, 2 * kGiB), 8, kGiB},
  };
  for (const auto& c : cases) EXPECT_EQ(UsableMemory(c.facts, c.workers), c.expected) << c.name;
}

TEST(DecodeBudget, ReadsTheRoomLeftInEveryCgroupAboveTheProcess) {
  ScopedTempDir dir;
  const std::string root = dir / "sys";
  const auto write = [&](const std::string& path, const std::string& text) {
    MakeDirs(path.substr(0, path.rfind('/')));
    WriteFile(path, text);
  };
  // v2: the parent's limit is the tighter one; v1: the memory controller's.
  write(root + "/a/b/memory.max", "max\n");
  write(root + "/a/b/memory.current", "100\n");
  write(root + "/a/memory.max", "1000\n");
  write(root + "/a/memory.current", "300\n");
  write(root + "/memory/x/memory.limit_in_bytes", "9223372036854771712\n");
  write(root + "/memory/x/memory.usage_in_bytes", "50\n");
  write(root + "/memory/memory.limit_in_bytes", "5000\n");
  write(root + "/memory/memory.usage_in_bytes", "1000\n");
  const struct {
    const char* cgroups;
    std::optional<std::uint64_t> room;
  } cases[] = {
      {"0::/a/b\n", 700},
      {"4:memory:/x\n3:cpu:/y\n", 4000},
      {"0::/a/b\n4:memory:/x\n", 700},
      {"0::/\n4:cpu,cpuacct:/x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "cgroup", c.cgroups);
    EXPECT_EQ(ReadCgroupRoom(dir / "cgroup", root), c.room) << c.cgroups;
  }
}

// Runs `body` in a child process; its exit status (128 + signal when killed).
int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Holds this process to `bytes` more address space than it has now.
bool LimitAddressSpace(std::uint64_t bytes) {
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = ReadMemoryFacts().addressUsed + bytes;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(DecodeBudget, TheAddressSpaceLimitSetsTheBudget) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves terabytes of address space";
#endif
  const int status = RunInChild([] {
    unsetenv("OVIX_MEMORY");
    if (!LimitAddressSpace(kGiB)) return 10;
    const MemoryFacts facts = ReadMemoryFacts();
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    if (facts.addressLimit != std::uint64_t{limit.rlim_cur}) return 11;
    // Half of the gigabyte, less the two workers' reservations and what the
    // process has mapped since.
    const std::uint64_t budget = DecodeBudgetBytes(2);
    std::fprintf(stderr, "budget %llu\n", static_cast<unsigned long long>(budget));
    return budget <= kGiB / 2 - 64 * kMiB && budget >= kGiB / 2 - 136 * kMiB ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

// Huge photos that take little room on disk: one colour each.
void WriteHugeJpeg(const std::string& path, int side, std::uint8_t level) {
  RgbImage image;
  image.width = image.height = side;
  image.pixels.assign(std::size_t(side) * side * 3, level);
  Bytes jpeg;
  std::string err;
  ASSERT_TRUE(EncodeJpeg(image, 85, &jpeg, &err)) << err;
  WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
}

void WriteHugePng(const std::string& path, int side, unsigned char level) {
  RgbImage image;
  image.width = image.height = side;
  image.pixels.assign(std::size_t(side) * side * 3, level);
  WriteFile(path, EncodePhoto(image, PhotoFormat::kPng));
}

// 8000 x 8000 RGB is 183 MiB once decoded, 6000 x 6000 through the toolkit
// about 275 MiB: eight workers at once need far more than a child held to
// 1.5 GiB of address space has, a few at a time fit.
constexpr int kHugeJpegSide = 8000;
constexpr int kHugePngSide = 6000;
constexpr int kHugeCount = 8;
constexpr std::uint64_t kChildMemory = 3 * kGiB / 2;

TEST(DecodeBudget, AChildUnderAMemoryLimitConvertsAndPreviewsHugePhotos) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's memory differs";
#endif
  ScopedTempDir dir;
  const std::string jpegs = dir / "jpegs", pngs = dir / "pngs";
  MakeDirs(jpegs);
  MakeDirs(pngs);
  WriteHugeJpeg(jpegs + "/view00.jpg", kHugeJpegSide, 90);
  WriteHugePng(pngs + "/view00.png", kHugePngSide, 200);
  std::vector<std::string> paths;
  for (int i = 0; i < kHugeCount; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) {
      WriteFile(jpegs + "/view0" + n + ".jpg", ReadFile(jpegs + "/view00.jpg"));
      WriteFile(pngs + "/view0" + n + ".png", ReadFile(pngs + "/view00.png"));
    }
    paths.push_back(pngs + "/view0" + n + ".png");
  }
  for (int i = 0; i < kHugeCount; ++i)
    paths.push_back(jpegs + "/view0" + std::to_string(i) + ".jpg");

  // The conversion: the built program, eight workers, within 1.5 GiB.
  const auto convert = [&](const std::string& memory) {
    ProcessLaunch launch =
        OvixLaunch({jpegs, "2"}, jpegs, {{"OVIX_WORKERS", "8"}, {"OVIX_MEMORY", memory}});
    launch.addressSpaceLimit = kChildMemory;
    std::remove((jpegs + "/output.mov").c_str());
    return RunOvixProcess(launch);
  };
  // Eight such decodes at once (183 MiB of pixels each), with the workers'
  // own stacks and arenas, pass the limit; without the budget the run fails
  // whenever the decodes overlap, which a loaded machine may not let them do,
  // so that run is no check here.
  const ProcessResult converted = convert("");
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(Exists(jpegs + "/output.mov"));

  // The preview: eight thumbnail workers in a child held to the same room.
  const auto preview = [&](const char* memory) {
    return RunInChild([&] {
      if (*memory)
        setenv("OVIX_MEMORY", memory, 1);
      else
        unsetenv("OVIX_MEMORY");
      if (!LimitAddressSpace(kChildMemory)) return 10;
      std::mutex mutex;
      std::condition_variable arrived;
      ThumbnailStore::Options options;
      options.workers = 8;
      options.onArrival = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        arrived.notify_all();
      };
      ThumbnailStore store(options);
      std::unique_lock<std::mutex> lock(mutex);
      store.Start(paths);
      arrived.wait(lock, [&] { return store.Done() == store.Count(); });
      int refused = 0;
      for (const auto& thumbnail : store.Snapshot())
        if (!thumbnail->ok()) {
          std::fprintf(stderr, "refused: %s\n", thumbnail->reason.c_str());
          ++refused;
        }
      return refused == 0 ? 0 : 1;
    });
  };
  EXPECT_EQ(preview(""), 0);
}

}  // namespace
}  // namespace ovix::test
