// Thumbnails: the picture each one shows, the files they refuse as the
// conversion does, and the store that makes them on its workers.

#include "frames/thumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

wxImage AsImage(const Bytes& rgb) {
  wxImage image(kThumbnailSide, kThumbnailSide);
  std::copy(rgb.begin(), rgb.end(), image.GetData());
  return image;
}

TEST(MakeThumbnail, ShowsThePictureStretchedToTheSquare) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const struct {
    const char* name;
    int width, height;
    wxBitmapType type;
    double tolerance;  // mean difference per channel from the full picture scaled down
  } cases[] = {
      {"wide.png", 640, 240, wxBITMAP_TYPE_PNG, 1.0},
      {"tall.bmp", 120, 480, wxBITMAP_TYPE_BMP, 1.0},
      {"photo.jpg", 1600, 1200, wxBITMAP_TYPE_JPEG, 3.0},  // decoded at a reduced scale
      {"odd.jpg", 803, 397, wxBITMAP_TYPE_JPEG, 3.0},
      // Enlarged: interpolated linearly, where the toolkit's bicubic filter
      // draws the bar's edges a little differently.
      {"small.png", 30, 20, wxBITMAP_TYPE_PNG, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    WriteFrame(path, c.width, c.height, 3, c.type);
    wxImage full;
    ASSERT_TRUE(full.LoadFile(wxString::FromUTF8(path)));
    const wxImage expected = full.Scale(kThumbnailSide, kThumbnailSide, wxIMAGE_QUALITY_HIGH);
    Bytes rgb;
    std::string reason;
    ASSERT_TRUE(MakeThumbnail(path, &rgb, &reason)) << reason;
    ASSERT_EQ(rgb.size(), std::size_t{kThumbnailSide} * kThumbnailSide * 3);
    EXPECT_LT(MeanDifference(AsImage(rgb), expected), c.tolerance);
    EXPECT_GT(MeanDifference(AsImage(rgb), DrawnImage(100, 100, 4)), 5.0) << "another picture";
  }
}

TEST(MakeThumbnail, RefusesWhatTheConversionRefusesWithoutWaitingOrDecoding) {
  InitToolkitOnce();
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  WriteFile(dir / "empty.jpg", "");
  ASSERT_EQ(symlink((dir / "gone.png").c_str(), (dir / "dangling.png").c_str()), 0);
  WriteFile(dir / "bomb.png", DeclaringFile(Format::kPng, 60000, 60000, 4000));
  std::string crashing = EncodeGif(DrawFrame(40, 30, 5));
  crashing[791] = 100;  // an LZW code size the toolkit's decoder overran its table with
  WriteFile(dir / "crash.gif", crashing);
  WriteFrame(dir / "whole.jpg", 200, 150, 1, wxBITMAP_TYPE_JPEG);
  WriteFile(dir / "cut.jpg", ReadFile(dir / "whole.jpg").substr(0, 900));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"fifo.jpg", "not a regular file"},    {"empty.jpg", "empty"},
      {"dangling.png", "No such file"},      {"bomb.png", "60000"},
      {"crash.gif", "LZW code size of 100"}, {"cut.jpg", "Premature end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rgb;
    std::string reason;
    // The FIFO has no writer: an open that waited for one would never return.
    EXPECT_FALSE(MakeThumbnail(dir / c.name, &rgb, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// A maker whose thumbnail is a square of one grey level, the index the path
// names; paths of "slow" images wait until the gate opens.
class GatedMaker {
 public:
  bool Make(const std::string& path, Bytes* rgb, std::string* reason) {
    ++calls;
    if (path.rfind("slow", 0) == 0) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_opened.wait(lock, [this] { return m_open; });
    }
    if (path.find("bad") != std::string::npos) {
      *reason = "refused " + path;
      return false;
    }
    const auto level = static_cast<std::uint8_t>(std::stoi(path.substr(path.rfind('/') + 1)));
    rgb->assign(std::size_t{kThumbnailSide} * kThumbnailSide * 3, level);
    return true;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }
  std::atomic<int> calls{0};

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = false;
};

// Counts the store's arrivals and lets the test wait for them.
class Arrivals {
 public:
  void Arrived() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    m_changed.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }
  /// Waits for the `count`th arrival. The store counts a thumbnail as done
  /// before it calls back, so its own count may run ahead of the arrivals.
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_count >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

ThumbnailStore::Options GatedOptions(GatedMaker& maker, unsigned workers, Arrivals& arrivals) {
  ThumbnailStore::Options options;
  options.workers = workers;
  options.maker = [&maker](const std::string& p, Bytes* rgb, std::string* reason) {
    return maker.Make(p, rgb, reason);
  };
  options.onArrival = [&arrivals] { arrivals.Arrived(); };
  return options;
}

TEST(ThumbnailStore, KeepsEachThumbnailAtItsImagesIndex) {
  GatedMaker maker;
  Arrivals arrivals;
  ThumbnailStore store(GatedOptions(maker, 4, arrivals));
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) paths.push_back(i % 7 == 3 ? "d/bad" : "d/" + std::to_string(i));
  store.Start(paths);
  arrivals.WaitFor(50);
  EXPECT_EQ(store.Done(), 50u);
  EXPECT_EQ(store.Count(), 50u);
  EXPECT_EQ(maker.calls, 50) << "each image once";
  EXPECT_EQ(arrivals.Count(), 50);
  const auto made = store.Snapshot();
  ASSERT_EQ(made.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(made[i]);
    if (i % 7 == 3) {
      EXPECT_FALSE(made[i]->ok());
      EXPECT_EQ(made[i]->reason, "refused d/bad");
    } else {
      ASSERT_TRUE(made[i]->ok());
      EXPECT_EQ(made[i]->rgb[0], i);
    }
  }
}

TEST(ThumbnailStore, ANewSetDropsTheWorkAndTheLateThumbnailsOfTheOld) {
  GatedMaker maker;
  Arrivals arrivals;
  ThumbnailStore store(GatedOptions(maker, 2, arrivals));
  std::vector<std::string> slow;
  for (int i = 0; i < 40; ++i) slow.push_back("slow/" + std::to_string(i));
  store.Start(slow);
  while (maker.calls < 2) std::this_thread::yield();  // both workers hold an old image
  store.Start({"new/7", "new/8", "new/9"});
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.Done(), 0u);
  maker.Open();
  arrivals.WaitFor(3);
  EXPECT_EQ(store.Done(), 3u);
  const auto made = store.Snapshot();
  ASSERT_EQ(made.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(made[i] && made[i]->ok());
    EXPECT_EQ(made[i]->rgb[0], 7 + i) << "a thumbnail of the old set took a new index";
  }
  EXPECT_EQ(maker.calls, 2 + 3) << "the old set's queued images were made";
}

TEST(ThumbnailStore, EndsWithoutMakingTheQueuedThumbnails) {
  // Three workers hold an image each when the store goes; it waits for those
  // to be made, and not for the images still queued.
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool open = false;
  std::atomic<int> calls{0};
  std::atomic<int> finished{0};
  ThumbnailStore::Options options;
  options.workers = 3;
  options.maker = [&](const std::string&, Bytes*, std::string* reason) {
    ++calls;
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    *reason = "refused";
    ++finished;
    return false;
  };
  // The gate opens once the ending store takes no more work.
  options.onStopping = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    changed.notify_all();
  };
  std::optional<ThumbnailStore> store(std::in_place, std::move(options));
  store->Start(std::vector<std::string>(1000, "x"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return inside == 3; });
  }
  store.reset();
  EXPECT_EQ(calls, 3) << "queued images were made after the store ended";
  EXPECT_EQ(finished, calls) << "the store went while a worker was making a thumbnail";
}

}  // namespace
}  // namespace ovix::test
