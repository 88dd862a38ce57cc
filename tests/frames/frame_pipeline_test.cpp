// The frame pipeline: frames decoded and encoded by a pool of workers must give
// the same movie as one worker, announce every frame once and in frame order
// before it is decoded, and report the first failing frame in frame order
// whatever order the workers finish in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "collect/load_frames.h"
#include "movie/object_movie.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

constexpr std::uint32_t kFixedClock = 0xC0FFEE42;

MovieOptions OptionsWith(unsigned workers, FrameProgress* progress = nullptr) {
  MovieOptions options;
  options.clock = [] { return kFixedClock; };
  options.workers = workers;
  options.progress = progress;
  return options;
}

// Records every announcement, and whether it came before the frame's decode.
class RecordingProgress : public FrameProgress {
 public:
  void OnFrameStarted(std::uint32_t index, std::uint32_t count, const std::string& path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started.push_back(index);
    m_paths.push_back(path);
    m_count = count;
  }
  bool WasStarted(std::uint32_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::uint32_t i : m_started)
      if (i == index) return true;
    return false;
  }
  std::vector<std::uint32_t> started() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
  }
  std::vector<std::string> paths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths;
  }
  std::uint32_t count() const { return m_count; }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_started;
  std::vector<std::string> m_paths;
  std::uint32_t m_count = 0;
};

struct FakeFrame {
  int delayMs = 0;
  bool fails = false;
  std::uint32_t width = 16;
  std::uint32_t height = 8;
};

// Frames that take as long as told and fail as told; each "JPEG" is a few
// bytes that name its index. It notes the order in which frames finish.
class FakeFrames : public FrameSource {
 public:
  FakeFrames(std::vector<FakeFrame> frames, const RecordingProgress* progress)
      : m_frames(std::move(frames)), m_progress(progress) {
    for (std::size_t i = 0; i < m_frames.size(); ++i) m_paths.push_back("/shoot/view_" + std::to_string(i) + ".jpg");
  }
  std::uint32_t FrameCount() const override { return static_cast<std::uint32_t>(m_frames.size()); }
  const std::string& FramePath(std::uint32_t index) const override { return m_paths[index]; }
  bool EncodeFrame(std::uint32_t index, EncodedFrame* out, std::string* err) const override {
    const FakeFrame& frame = m_frames[index];
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_progress && !m_progress->WasStarted(index)) m_decodedUnannounced.push_back(index);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(frame.delayMs));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished.push_back(index);
    if (frame.fails) {
      *err = "broken frame " + std::to_string(index);
      return false;
    }
    out->width = frame.width;
    out->height = frame.height;
    out->jpeg = {0xFF, 0xD8, static_cast<std::uint8_t>(index), 0xFF, 0xD9};
    return true;
  }
  std::vector<std::uint32_t> finished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
  }
  std::vector<std::uint32_t> decodedUnannounced() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decodedUnannounced;
  }

 private:
  std::vector<FakeFrame> m_frames;
  std::vector<std::string> m_paths;
  const RecordingProgress* m_progress;
  mutable std::mutex m_mutex;
  mutable std::vector<std::uint32_t> m_finished;
  mutable std::vector<std::uint32_t> m_decodedUnannounced;
};

// Points TMPDIR at a fresh directory for the scratch frames, so that a test
// can see what is left there.
class ScratchRoot {
 public:
  ScratchRoot() {
    const char* old = std::getenv("TMPDIR");
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    setenv("TMPDIR", m_dir.path().c_str(), 1);
  }
  ~ScratchRoot() {
    if (m_hadOld)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::vector<std::string> Left() const { return ListDir(m_dir.path()); }

 private:
  ScopedTempDir m_dir;
  bool m_hadOld = false;
  std::string m_old;
};

std::string BuildAndWrite(const FrameSource& frames, std::uint32_t rows, const MovieOptions& options,
                          const std::string& path) {
  const std::uint32_t count = frames.FrameCount();
  std::string err;
  const auto movie = qtvrObjectMovie::Build(frames, count, count / rows, rows, options, &err);
  if (!movie) return "build failed: " + err;
  if (!movie->Write(path, &err)) return "write failed: " + err;
  return ReadFile(path);
}

TEST(FramePipeline, AnyNumberOfWorkersWritesTheSameMovie) {
  InitToolkitOnce();
  ScopedTempDir dir;
  // JPEG and PNG inputs, so that both decoders run on the workers.
  PathList paths;
  for (int i = 0; i < 12; ++i) {
    const bool jpeg = i % 3 == 0;
    const std::string path = dir / ("view_" + std::to_string(i) + (jpeg ? ".jpg" : ".png"));
    WriteFrame(path, 40, 30, i, jpeg ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG);
    paths.push_back(path);
  }
  const FrameMatrix frames = LoadFrames(paths, 3, 4, false, false);
  const std::string reference = BuildAndWrite(frames, 3, OptionsWith(1), dir / "one.mov");
  ASSERT_GT(reference.size(), 12u * 100) << reference;
  for (unsigned workers : {2u, 3u, 5u, 12u, 40u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const std::string movie =
        BuildAndWrite(frames, 3, OptionsWith(workers), dir / ("w" + std::to_string(workers) + ".mov"));
    EXPECT_EQ(movie.size(), reference.size());
    EXPECT_TRUE(movie == reference);
  }
}

TEST(FramePipeline, AnnouncesEveryFrameOnceInFrameOrderBeforeItsDecode) {
  ScratchRoot scratch;
  ScopedTempDir out;
  // Early frames are slow, so later ones finish first on other workers.
  std::vector<FakeFrame> table;
  for (int i = 0; i < 16; ++i) table.push_back({(16 - i) % 5 * 6, false});
  RecordingProgress progress;
  const FakeFrames frames(table, &progress);
  const std::string movie = BuildAndWrite(frames, 4, OptionsWith(4, &progress), out / "m.mov");
  ASSERT_GT(movie.size(), 2000u) << movie;

  std::vector<std::uint32_t> inOrder;
  for (std::uint32_t i = 0; i < 16; ++i) inOrder.push_back(i);
  EXPECT_EQ(progress.started(), inOrder);
  ASSERT_EQ(progress.paths().size(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(progress.paths()[i], frames.FramePath(i));
  EXPECT_EQ(progress.count(), 16u);
  EXPECT_TRUE(frames.decodedUnannounced().empty());
  // The workers did finish out of order: the test would not show a fault otherwise.
  EXPECT_NE(frames.finished(), inOrder);
}

struct FailureCase {
  const char* label;
  std::map<std::uint32_t, FakeFrame> special;  // frames that differ from a plain fast frame
  std::uint32_t reported;                      // the frame whose path the message names
  const char* reason;                          // words the message holds
};

TEST(FramePipeline, ReportsTheFirstFailingFrameInFrameOrder) {
  const std::vector<FailureCase> cases = {
      {"a later frame fails first in time",
       {{2, {150, true}}, {6, {0, true}}},
       2,
       "broken frame 2"},
      {"a size mismatch before a decode failure that came first",
       {{3, {150, false, 17, 8}}, {5, {0, true}}},
       3,
       "17 x 8"},
      {"a slow decode failure before a size mismatch",
       {{1, {150, true}}, {4, {0, false, 16, 9}}},
       1,
       "broken frame 1"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchRoot scratch;
    std::vector<FakeFrame> table(8, FakeFrame{});
    for (const auto& [index, frame] : c.special) table[index] = frame;
    const FakeFrames frames(table, nullptr);
    std::string err;
    const auto movie = qtvrObjectMovie::Build(frames, 8, 4, 2, OptionsWith(4), &err);
    EXPECT_EQ(movie, nullptr);
    EXPECT_NE(err.find("'" + frames.FramePath(c.reported) + "'"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    for (const auto& [index, frame] : c.special) {
      if (index != c.reported) {
        EXPECT_EQ(err.find(frames.FramePath(index)), std::string::npos) << err;
      }
    }
    // The slow first failure did finish after the later one.
    const std::vector<std::uint32_t> finished = frames.finished();
    EXPECT_EQ(finished.empty() ? 99u : finished.back(), c.reported);
    // Nothing is left of the scratch frames.
    EXPECT_TRUE(scratch.Left().empty());
  }
}

}  // namespace
}  // namespace ovix::test
