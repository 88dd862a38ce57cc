// The progress of Make QTVR: the workers' reports reach the box only on the
// main thread.

#include "gui/make_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

// Reports from the worker print to the console at once, but the box changes only when OnWaiting
// runs on the main thread.
TEST(MakeProgress, TheBoxShowsTheLatestFrameStartedOnceTheMainThreadWaits) {
  std::FILE* console = std::tmpfile();
  wxProgressDialog box("Make QTVR", "starting", 6, nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
  MakeProgress progress(box, console);

  progress.OnWaiting(0, 6);
  EXPECT_EQ(box.GetMessage(), "starting") << "no frame started yet";

  std::thread worker([&] {
    progress.OnFrameLoading(0, 6, "/d/a.png");
    progress.OnFrameLoading(1, 6, "/d/b c.png");
    // The byte 0xFF is not valid UTF-8, so the console line must write it out as \xff.
    progress.OnFrameLoading(2, 6, "/d/sub/f\xff.png");
  });
  worker.join();
  EXPECT_EQ(box.GetMessage(), "starting") << "the box changed off the main thread";
  EXPECT_EQ(StreamText(console), "Loading: a.png\nLoading: b c.png\nLoading: f\\xff.png\n");

  progress.OnWaiting(1, 6);
  // The latest frame started has index 2, shown as frame 3, while the bar stands at the 1 frame
  // done.
  EXPECT_EQ(box.GetMessage(), "Loading and encoding frame 3 of 6");
  EXPECT_EQ(box.GetValue(), 1);
  progress.OnWaiting(6, 6);
  // With wxPD_AUTO_HIDE the box closes on reaching its maximum of 6, so the value is held at 5.
  EXPECT_EQ(box.GetValue(), 5) << "the box stays open until the file is written";
  EXPECT_TRUE(box.IsShown());
  std::fclose(console);
}

}  // namespace
}  // namespace ovix::test
