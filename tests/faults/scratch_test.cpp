// Scratch frames that are removed or changed between the build of the movie
// and its writing (a cleaner sweeping the temporary directory): the write
// fails naming the scratch frame, the old movie stays, and destroying the
// movie still removes its scratch directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "collect/load_frames.h"
#include "movie/object_movie.h"
#include "support/fault_checks.h"

namespace ovix::test {
namespace {

// Points TMPDIR at `path` for the life of the object.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) m_old = old, m_had = true;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (m_had)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(ScratchFrames, ChangedBeforeTheWriteFailNamingThem) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"removed", [](const std::string& p) { unlink(p.c_str()); }, "cannot read scratch frame"},
      {"cut short", [](const std::string& p) { WriteFile(p, ReadFile(p).substr(0, 10)); },
       "changed while the movie was written"},
      {"grown", [](const std::string& p) { WriteFile(p, ReadFile(p) + "more"); },
       "changed while the movie was written"},
  };
  InitToolkitOnce();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultSandbox box;
    box.WriteFrames(4);
    WriteFile(box / "output.mov", "old");
    ScopedTmpdir tmpdir(box.tmp());
    const FrameMatrix frames = LoadFrames(ScanImageFiles(box.images()), 2, 2, false, false);
    std::string err;
    MovieOptions options;
    options.workers = 2;
    auto movie = qtvrObjectMovie::Build(frames, 4, 2, 2, options, &err);
    ASSERT_TRUE(movie) << err;
    const std::vector<std::string> scratch = ListDir(box.tmp());
    ASSERT_EQ(scratch.size(), 1u);
    const std::string frame = box.tmp() + "/" + scratch[0] + "/qtvr_2.jpg";
    ASSERT_TRUE(Exists(frame));
    c.change(frame);
    EXPECT_FALSE(movie->Write(box / "output.mov", &err));
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find(frame), std::string::npos) << err;
    EXPECT_EQ(ReadFile(box / "output.mov"), "old");
    EXPECT_EQ(Leftovers(box.images()), "");
    movie.reset();
    EXPECT_EQ(ListDir(box.tmp()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ovix::test
