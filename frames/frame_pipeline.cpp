#include "frames/frame_pipeline.h"

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "frames/frame_limits.h"
#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

constexpr std::uint32_t kNoFrame = UINT32_MAX;
constexpr auto kPollInterval = std::chrono::milliseconds(40);

std::string SideText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

struct Side {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator!=(const Side& other) const {
    return width != other.width || height != other.height;
  }
};

// Shared state of one run, guarded by `mutex`. Frames are taken in frame
// order, so every frame below the first failure has been taken and will be
// heard from.
class Run {
 public:
  Run(const FrameSource& source, FrameSink& sink, const PipelineOptions& options, unsigned workers,
      DecodeBudget& budget)
      : m_source(source),
        m_sink(sink),
        m_options(options),
        m_budget(budget),
        m_count(source.FrameCount()),
        m_window(workers * (options.windowPerWorker > 0 ? options.windowPerWorker : 1)),
        m_sides(m_count),
        m_decoded(m_count, false) {}

  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      // Wait while the next frame would lie beyond the reorder window.
      while (!Finished() && m_next >= m_written + m_window) m_changed.wait_for(lock, kPollInterval);
      if (Finished()) break;
      const std::uint32_t index = m_next++;
      lock.unlock();
      EncodedFrame frame;
      std::string err;
      bool ok = false;
      try {
        ok = Make(index, &frame, &err);
      } catch (const std::bad_alloc&) {
        // Whatever step ran out (the file, the decoder, the encoder), the
        // frame's memory is given back as the stack unwinds.
        err = "not enough memory for " + Quoted(m_source.FramePath(index));
      }
      lock.lock();
      if (!ok) {
        // A cancelled run reports the stop, not the frames it left undone.
        if (!Cancelled()) Fail(index, err);
        continue;
      }
      m_ready.emplace(index, std::move(frame));
      Deliver(lock);
    }
    --m_running;
    m_changed.notify_all();
  }

  // Waits for the workers, telling the progress observer every few
  // milliseconds how far the movie has come.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running > 0) {
      m_changed.wait_for(lock, kPollInterval);
      if (m_options.progress && m_running > 0) {
        const std::uint32_t written = m_written;
        lock.unlock();
        m_options.progress->OnWaiting(written, m_count);
        lock.lock();
      }
    }
  }

  void Start(unsigned workers) {
    m_running = workers;
    // Frame 0 is being loaded, and no frame before it has to be.
    Announce();
  }

  // Of the workers Start counted, only `started` came to run.
  void Started(unsigned workers, unsigned started) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running -= workers - started;
    m_changed.notify_all();
  }

  bool Result(std::string* err) const {
    if (m_failed != kNoFrame) {
      *err = m_failure;
      return false;
    }
    if (m_written < m_count) {
      *err = "interrupted";
      return false;
    }
    return true;
  }

 private:
  bool Cancelled() const { return m_options.cancelled && m_options.cancelled->load(); }
  bool Finished() const { return m_next >= m_count || m_failed != kNoFrame || Cancelled(); }

  // Decodes, checks and encodes one frame, outside the lock.
  bool Make(std::uint32_t index, EncodedFrame* frame, std::string* err) {
    const std::string& path = m_source.FramePath(index);
    // Held until the picture is encoded; declared first, so it is given back
    // after the picture is freed.
    DecodeClaim claim(&m_budget, index);
    RgbImage image;
    std::string why;
    if (!m_source.DecodeFrameClaimed(index, claim, &image, &why)) {
      *err = "cannot use image " + Quoted(path) + ": " + why + UnusableImageHint(path);
      return false;
    }
    frame->width = static_cast<std::uint32_t>(image.width);
    frame->height = static_cast<std::uint32_t>(image.height);
    if (frame->width > kMaxFrameSide || frame->height > kMaxFrameSide) {
      *err = "image " + Quoted(path) + " is " + SideText(frame->width, frame->height) +
             " pixels; a frame may be at most " + std::to_string(kMaxFrameSide) +
             " pixels wide and high";
      return false;
    }
    if (!Loaded(index, Side{frame->width, frame->height}, err)) return false;
    if (Cancelled()) return false;
    if (!m_source.EncodeFrame(index, image, &frame->jpeg, &why)) {
      *err = "cannot use image " + Quoted(path) + ": " + why + UnusableImageHint(path);
      return false;
    }
    return true;
  }

  // Records that frame `index` decoded at `side`, and checks it against frame
  // 0's as soon as both are known.
  bool Loaded(std::uint32_t index, Side side, std::string* err) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sides[index] = side;
    m_decoded[index] = true;
    if (index == 0) {
      // Frames decoded before frame 0 are checked now.
      for (std::uint32_t i = 1; i < m_count; ++i)
        if (m_decoded[i] && m_sides[i] != side) Fail(i, OtherSize(i));
    } else if (m_decoded[0] && side != m_sides[0]) {
      // Failed under the same lock that marked it decoded, so that no frame
      // after it is ever announced.
      *err = OtherSize(index);
      Fail(index, *err);
      return false;
    }
    if (index >= m_failed) return false;  // refused meanwhile; the failure is recorded
    Announce();
    return true;
  }

  std::string OtherSize(std::uint32_t index) const {
    const Side& first = m_sides[0];
    const Side& other = m_sides[index];
    return "image " + Quoted(m_source.FramePath(index)) + " is " +
           m_source.SizeText(index, other.width, other.height, " pixels") +
           ", but the first frame " + Quoted(m_source.FramePath(0)) + " is " +
           m_source.SizeText(0, first.width, first.height, "") +
           "; all frames must have the same size";
  }

  // The first failure in frame order is the one reported.
  void Fail(std::uint32_t index, const std::string& err) {
    if (index < m_failed) {
      m_failed = index;
      m_failure = err;
    }
    m_changed.notify_all();
  }

  // Announces each frame once every frame before it has loaded, in frame
  // order: the lines of a one-by-one load.
  void Announce() {
    while (m_announced < m_count && m_announced <= m_failed &&
           (m_announced == 0 || m_decoded[m_announced - 1])) {
      if (m_options.progress)
        m_options.progress->OnFrameLoading(m_announced, m_count, m_source.FramePath(m_announced));
      ++m_announced;
    }
  }

  // Hands the frames that are next in order to the sink. One worker at a time
  // does so; the others go on decoding meanwhile.
  void Deliver(std::unique_lock<std::mutex>& lock) {
    if (m_delivering) return;
    m_delivering = true;
    for (auto next = m_ready.find(m_written); next != m_ready.end() && m_written < m_failed;
         next = m_ready.find(m_written)) {
      const EncodedFrame frame = std::move(next->second);
      m_ready.erase(next);
      const std::uint32_t index = m_written;
      lock.unlock();
      std::string err;
      const bool taken = !Cancelled() && m_sink.TakeFrame(index, frame, &err);
      lock.lock();
      if (!taken) {
        if (!Cancelled()) Fail(index, err);
        break;
      }
      ++m_written;
      m_changed.notify_all();
    }
    m_delivering = false;
  }

  const FrameSource& m_source;
  FrameSink& m_sink;
  const PipelineOptions& m_options;
  DecodeBudget& m_budget;
  const std::uint32_t m_count;
  const std::uint32_t m_window;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint32_t m_next = 0;       // the next frame to take
  std::uint32_t m_written = 0;    // frames the sink has taken
  std::uint32_t m_announced = 0;  // frames announced to the progress observer
  unsigned m_running = 0;
  bool m_delivering = false;
  std::uint32_t m_failed = kNoFrame;
  std::string m_failure;
  std::vector<Side> m_sides;
  std::vector<bool> m_decoded;
  std::map<std::uint32_t, EncodedFrame> m_ready;  // the reorder window
};

}  // namespace

bool FrameSource::DecodeFrameClaimed(std::uint32_t index, DecodeClaim&, RgbImage* image,
                                     std::string* reason) const {
  return DecodeFrame(index, image, reason);
}

std::string FrameSource::SizeText(std::uint32_t, std::uint32_t width, std::uint32_t height,
                                  const std::string& unit) const {
  return SideText(width, height) + unit;
}

bool FrameSource::EncodeFrame(std::uint32_t, const RgbImage& image, Bytes* jpeg,
                              std::string* reason) const {
  return EncodeJpeg(image, kFrameJpegQuality, jpeg, reason);
}

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

bool RunFramePipeline(const FrameSource& source, FrameSink& sink, const PipelineOptions& options,
                      std::string* err) {
  const std::uint32_t count = source.FrameCount();
  if (count == 0) return true;
  unsigned workers = options.workers > 0 ? options.workers : UsableCores();
  if (workers > count) workers = count;

  DecodeBudget* budget = options.budget;
  if (!budget) {
    budget = &SharedDecodeBudget();
    budget->SetLimit(DecodeBudgetBytes(workers));
  }
  Run run(source, sink, options, workers, *budget);
  run.Start(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  // As many workers as the system will start: the run goes on with fewer
  // when it refuses some, and fails only when it refuses the first.
  std::string refused;
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(&Run::Work, &run);
    } catch (const std::system_error& e) {
      refused = e.what();
      run.Started(workers, w);
      break;
    }
  }
  if (threads.empty()) {
    *err = "cannot start a worker thread: " + refused;
    return false;
  }
  run.Wait();
  for (std::thread& t : threads) t.join();
  return run.Result(err);
}

}  // namespace ovix
