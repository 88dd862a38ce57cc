// The frame workers: each frame is announced once every frame before it has
// loaded, as a one-by-one load would; the first failing frame in frame order
// is the one reported, whichever worker fails first; no frame after it reaches
// the sink; the reorder window bounds how far the workers run ahead; and a
// cancelled run stops between frames.

#include "frames/frame_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "support/test_frames.h"

namespace ovix::test {
namespace {

// Records every announcement, with the frames the source had finished by then.
class RecordingProgress : public FrameProgress {
 public:
  explicit RecordingProgress(const StaggeredFrames* source = nullptr) : m_source(source) {}
  void OnFrameLoading(std::uint32_t index, std::uint32_t count, const std::string& path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_announced.push_back(index);
    m_paths.push_back(path);
    m_count = count;
    if (m_source) m_finishedBefore.push_back(m_source->Finished());
  }
  std::vector<std::uint32_t> announced() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_announced;
  }
  std::vector<std::string> paths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths;
  }
  std::vector<std::vector<std::uint32_t>> finishedBefore() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finishedBefore;
  }
  std::uint32_t count() const { return m_count; }

 private:
  const StaggeredFrames* m_source;
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_announced;
  std::vector<std::string> m_paths;
  std::vector<std::vector<std::uint32_t>> m_finishedBefore;
  std::uint32_t m_count = 0;
};

// Takes every frame, noting the order; optionally fails or blocks on one.
class RecordingSink : public FrameSink {
 public:
  bool TakeFrame(std::uint32_t index, const EncodedFrame& frame, std::string* err) override {
    if (onTake) onTake(index);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index == failAt) {
      *err = "cannot write '/movies/output.mov': No space left on device";
      return false;
    }
    m_taken.push_back(index);
    m_sizes.push_back(static_cast<std::uint32_t>(frame.jpeg.size()));
    return true;
  }
  std::vector<std::uint32_t> taken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken;
  }
  std::vector<std::uint32_t> sizes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sizes;
  }
  std::uint32_t failAt = UINT32_MAX;
  std::function<void(std::uint32_t)> onTake;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_taken;
  std::vector<std::uint32_t> m_sizes;
};

std::vector<std::uint32_t> Iota(std::uint32_t count) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = 0; i < count; ++i) v.push_back(i);
  return v;
}

TEST(FramePipeline, AnnouncesEachFrameOnceEveryEarlierFrameHasLoaded) {
  const FixedFrames fixed = FixedFrames::Stepped(12, 16, 8);
  const StaggeredFrames frames(fixed, 5);
  RecordingProgress progress(&frames);
  RecordingSink sink;
  PipelineOptions options;
  options.workers = 12;
  options.progress = &progress;
  std::string err;
  ASSERT_TRUE(RunFramePipeline(frames, sink, options, &err)) << err;

  EXPECT_EQ(progress.announced(), Iota(12));
  EXPECT_EQ(progress.count(), 12u);
  ASSERT_EQ(progress.paths().size(), 12u);
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(progress.paths()[i], frames.FramePath(i));
  const auto finishedBefore = progress.finishedBefore();
  for (std::uint32_t k = 0; k < 12; ++k)
    for (std::uint32_t earlier = 0; earlier < k; ++earlier)
      EXPECT_NE(std::find(finishedBefore[k].begin(), finishedBefore[k].end(), earlier),
                finishedBefore[k].end())
          << "frame " << k << " was announced before frame " << earlier << " had loaded";
  EXPECT_EQ(sink.taken(), Iota(12));
  EXPECT_EQ(sink.sizes()[11], 2100u);
  // The frames did finish out of order: the test would not show a fault otherwise.
  EXPECT_NE(frames.Finished(), Iota(12));
}

struct FailureCase {
  const char* label;
  std::uint32_t undecodable;  // a frame that cannot be decoded
  std::uint32_t otherSize;    // a frame of 17 x 8 among 16 x 8
  std::uint32_t reported;     // the frame the message names
  const char* reason;         // words the message holds
};

// Workers that take frames in order (one, three) and all at once with every
// frame finishing after the five behind it, so that the later failure comes
// first in time.
TEST(FramePipeline, ReportsTheFirstFailingFrameInFrameOrder) {
  const FailureCase cases[] = {
      {"an undecodable frame before a frame of another size", 2, 6, 2,
       "no handler for this content"},
      {"a frame of another size before an undecodable frame", 5, 3, 3, "17 x 8 pixels"},
      {"an undecodable first frame", 0, 7, 0, "no handler for this content"},
  };
  for (const FailureCase& c : cases) {
    FixedFrames fixed = FixedFrames::Stepped(8, 16, 8);
    fixed.SetFailure(c.undecodable, "no handler for this content");
    fixed.SetSide(c.otherSize, 17, 8);
    const std::uint32_t later = c.reported == c.undecodable ? c.otherSize : c.undecodable;
    for (unsigned workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(workers) + " workers");
      const StaggeredFrames staggered(fixed, 5);
      const FrameSource& frames = workers == 8 ? static_cast<const FrameSource&>(staggered) : fixed;
      RecordingProgress progress;
      RecordingSink sink;
      PipelineOptions options;
      options.workers = workers;
      options.progress = &progress;
      std::string err;
      EXPECT_FALSE(RunFramePipeline(frames, sink, options, &err));
      EXPECT_NE(err.find("'" + frames.FramePath(c.reported) + "'"), std::string::npos) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
      EXPECT_EQ(err.find(frames.FramePath(later)), std::string::npos) << err;
      // The last announcement names the frame at fault; the sink has every
      // frame before it and nothing after.
      ASSERT_FALSE(progress.announced().empty());
      EXPECT_EQ(progress.announced().back(), c.reported);
      EXPECT_EQ(sink.taken(), Iota(c.reported));
      if (workers == 8) {
        const auto finished = staggered.Finished();
        EXPECT_GT(std::find(finished.begin(), finished.end(), c.reported) - finished.begin(),
                  std::find(finished.begin(), finished.end(), later) - finished.begin())
            << "the later failure did not come first in time";
      }
    }
  }
}

TEST(FramePipeline, ASinkFailureStopsTheRunAtThatFrame) {
  const FixedFrames frames = FixedFrames::Stepped(10, 16, 8);
  RecordingSink sink;
  sink.failAt = 4;
  PipelineOptions options;
  options.workers = 3;
  std::string err;
  EXPECT_FALSE(RunFramePipeline(frames, sink, options, &err));
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_EQ(sink.taken(), Iota(4));
}

// Another source's frames under the same count and paths; a test's source
// changes how they decode or encode.
class WrappedFrames : public FrameSource {
 public:
  explicit WrappedFrames(const FrameSource& inner) : m_inner(inner) {}
  std::uint32_t FrameCount() const override { return m_inner.FrameCount(); }
  const std::string& FramePath(std::uint32_t index) const override {
    return m_inner.FramePath(index);
  }

 protected:
  const FrameSource& m_inner;
};

// Another source's frames, of which one runs out of memory while it decodes.
class OutOfMemoryAt : public WrappedFrames {
 public:
  OutOfMemoryAt(const FrameSource& inner, std::uint32_t index)
      : WrappedFrames(inner), m_index(index) {}
  bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const override {
    if (index == m_index) throw std::bad_alloc();
    return m_inner.DecodeFrame(index, image, reason);
  }

 private:
  const std::uint32_t m_index;
};

TEST(FramePipeline, MemoryRunningOutOnAWorkerFailsTheRunNamingTheFrame) {
  const FixedFrames frames = FixedFrames::Stepped(10, 16, 8);
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const OutOfMemoryAt source(frames, 6);
    RecordingSink sink;
    PipelineOptions options;
    options.workers = workers;
    std::string err;
    EXPECT_FALSE(RunFramePipeline(source, sink, options, &err));
    EXPECT_EQ(err, "not enough memory for '" + frames.FramePath(6) + "'");
    EXPECT_EQ(sink.taken(), Iota(6));
  }
}

// Another source's frames, noting each frame decoded before the sink has
// taken frame 0 that lies beyond the window, and letting the sink wait until
// a number of frames is encoded.
class WindowWatch : public WrappedFrames {
 public:
  WindowWatch(const FrameSource& inner, std::uint32_t window)
      : WrappedFrames(inner), m_window(window) {}
  bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (index >= m_window && !m_zeroTaken) m_beyond.push_back(index);
    }
    return m_inner.DecodeFrame(index, image, reason);
  }
  bool EncodeFrame(std::uint32_t index, const RgbImage& image, Bytes* jpeg,
                   std::string* reason) const override {
    const bool ok = m_inner.EncodeFrame(index, image, jpeg, reason);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_encoded;
    }
    m_changed.notify_all();
    return ok;
  }
  /// Waits until `count` frames are encoded; then the frames encoded by now.
  std::uint32_t WaitForEncoded(std::uint32_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_encoded >= count; });
    return m_encoded;
  }
  void ZeroTaken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zeroTaken = true;
  }
  std::vector<std::uint32_t> Beyond() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beyond;
  }

 private:
  const std::uint32_t m_window;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  mutable std::uint32_t m_encoded = 0;
  mutable bool m_zeroTaken = false;
  mutable std::vector<std::uint32_t> m_beyond;
};

// While the sink holds frame 0, the workers take no more frames than the
// window holds: the sink holds it until the window's frames are all encoded,
// and no frame past the window is decoded before it lets go.
TEST(FramePipeline, TheReorderWindowBoundsHowFarWorkersRunAhead) {
  const FixedFrames fixed = FixedFrames::Stepped(60, 16, 8);
  const WindowWatch frames(fixed, 8);
  RecordingSink sink;
  std::uint32_t encodedWhileHeld = 0;
  sink.onTake = [&](std::uint32_t index) {
    if (index != 0) return;
    encodedWhileHeld = frames.WaitForEncoded(8);
    frames.ZeroTaken();
  };
  PipelineOptions options;
  options.workers = 4;
  options.windowPerWorker = 2;
  std::string err;
  ASSERT_TRUE(RunFramePipeline(frames, sink, options, &err)) << err;
  EXPECT_EQ(encodedWhileHeld, 8u) << "frames 0 to 7 fit the window of 4 x 2, no more";
  EXPECT_EQ(frames.Beyond(), std::vector<std::uint32_t>{}) << "decoded while frame 0 was held";
  EXPECT_EQ(sink.taken(), Iota(60));
}

TEST(FramePipeline, ACancelledRunStopsBetweenFrames) {
  const FixedFrames frames = FixedFrames::Stepped(40, 16, 8);
  std::atomic<bool> cancelled{false};
  RecordingSink sink;
  sink.onTake = [&](std::uint32_t index) {
    if (index == 5) cancelled = true;
  };
  PipelineOptions options;
  options.workers = 2;
  options.cancelled = &cancelled;
  std::string err;
  EXPECT_FALSE(RunFramePipeline(frames, sink, options, &err));
  EXPECT_EQ(err, "interrupted");
  EXPECT_EQ(sink.taken(), Iota(6));
  EXPECT_LT(frames.Encoded().size(), 40u);
}

}  // namespace
}  // namespace ovix::test
