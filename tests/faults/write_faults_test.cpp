// Writing that fails part way: the process's file size limit and a full file
// system under the image directory. The old movie stays, nothing unfinished
// stays. And a TMPDIR that is missing, unwritable or full changes nothing: the
// movie is written straight into its own directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fault_checks.h"

namespace ovix::test {
namespace {

// The measuring run, the size limit cases and the full file system cases share this count, since
// their limits and free space are chosen against the size of this one movie. The other tests write
// four frames, as the size does not matter there.
constexpr int kFrames = 8;
// Plain text, so comparing bytes shows at once whether a run touched the output.
const std::string kOldMovie = "an older movie that must survive";

// The size of the movie of `kFrames` frames, learned from a run without limits.
std::size_t GoodMovieSize(int width, int height) {
  FaultSandbox box;
  box.WriteFrames(kFrames, width, height);
  // EXPECT rather than ASSERT, because a fatal assertion returns no value and so compiles only in
  // a void function. If the movie is missing, the 0 returned below makes the caller's ASSERT_GT
  // stop the test.
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat info;
  return stat((box / "output.mov").c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size)
                                                        : 0;
}

TEST(WriteFaults, FileSizeLimitFailsCleanlyAndKeepsTheOldMovie) {
  const std::size_t size = GoodMovieSize(64, 48);
  // Above 4000 bytes, the limits 100, 2100, size / 2 and size - 1 all lie below size, so just the
  // last one takes the success branch.
  ASSERT_GT(size, 4000u);
  // Too small for the head of the movie; cut inside the frames of the movie,
  // one byte short; then exactly enough, which must succeed.
  for (const std::size_t limit : {std::size_t{100}, std::size_t{2100}, size / 2, size - 1, size}) {
    SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(size));
    FaultSandbox box;
    box.WriteFrames(kFrames, 64, 48);
    WriteFile(box / "output.mov", kOldMovie);
    ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), box.Env());
    // Set on the launch after the frames and the old movie are written, so the limit bears on the
    // run and not on the test's own files.
    launch.fileSizeLimit = limit;
    const ProcessResult run = RunOvixProcess(launch);
    if (limit < size) {
      EXPECT_CLEAN_FAILURE(run, "'" + box / "output.mov" + "'");
      EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
      // Compared inside EXPECT_TRUE so that a failure does not print a whole binary movie, as
      // EXPECT_EQ would.
      EXPECT_TRUE(ReadFile(box / "output.mov") == kOldMovie) << "the old movie was replaced";
    } else {
      EXPECT_EQ(CrashReport(run), "");
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(MovieProblem(box / "output.mov", kFrames), "");
    }
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(WriteFaults, FullFileSystemUnderTheImagesFailsCleanly) {
  // Free space: none, one page, two pages; the movie needs nearly three.
  for (const std::size_t free : {std::size_t{0}, std::size_t{4096}, std::size_t{8192}}) {
    SCOPED_TRACE("free bytes " + std::to_string(free));
    FaultSandbox box;
    // 1 MiB. It must be in place before the frames are written, as a mount hides what its
    // directory held before. Skipping leaves the whole test, not just this pass.
    ScopedTmpfs fs(box.images(), 1 << 20);
    if (!fs.ok()) GTEST_SKIP() << fs.why();
    box.WriteFrames(kFrames, 64, 48);
    WriteFile(box / "output.mov", kOldMovie);
    // Filled last, when the frames and the old movie already have their pages, so what stays free
    // is all that a new movie can use. With 8192 bytes free, two pages fit and the third fails.
    fs.Fill(free);
    const ProcessResult run =
        RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
    EXPECT_CLEAN_FAILURE(run, box / "output.mov");
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFile(box / "output.mov") == kOldMovie) << "the old movie was replaced";
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(WriteFaults, AMissingOrUnwritableTmpdirChangesNothing) {
  FaultSandbox box;
  box.WriteFrames(4);
  WriteFile(box / "output.mov", kOldMovie);
  WriteFile(box.root() + "/plain-file", "not a directory");
  MakeDirs(box.root() + "/read-only");
  chmod((box.root() + "/read-only").c_str(), 0555);
  struct Case {
    std::string tmpdir;
    // Set for the read-only case alone: a missing directory or a plain file is unusable for root
    // too, but mode 0555 does not stop root.
    bool asOrdinaryUser = false;
  };
  const Case cases[] = {
      {box.root() + "/missing"}, {box.root() + "/plain-file"}, {box.root() + "/read-only", true}};
  // The cases share one sandbox, so the old text is there only for the first; the later runs
  // replace the movie of the run before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir);
    ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), {{"TMPDIR", c.tmpdir}});
    if (c.asOrdinaryUser) OVIX_AS_ORDINARY_USER(box, &launch);  // root writes anywhere
    const ProcessResult run = RunOvixProcess(launch);
    EXPECT_EQ(CrashReport(run), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(MovieProblem(box / "output.mov", 4), "");
    EXPECT_EQ(Leftovers(box.images()), "");
  }
  // The run must neither create the missing directory nor leave anything in the read-only one.
  EXPECT_FALSE(Exists(box.root() + "/missing"));
  EXPECT_EQ(ListDir(box.root() + "/read-only"), std::vector<std::string>{});
}

TEST(WriteFaults, AFullTmpdirChangesNothing) {
  FaultSandbox box;
  box.WriteFrames(4);
  WriteFile(box / "output.mov", kOldMovie);
  const std::string full = box.root() + "/full";
  ScopedTmpfs fs(full, 256 << 10);
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  fs.Fill(0);
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), {{"TMPDIR", full}}));
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(MovieProblem(box / "output.mov", 4), "");
  EXPECT_EQ(Leftovers(box.images()), "");
  // The filler that used up the 256 KiB is the sole entry, so the run left no file there, not even
  // an empty one.
  EXPECT_EQ(ListDir(full), std::vector<std::string>{"filler"});
}

TEST(WriteFaults, AnOutputThatCannotBeCreatedOrReplacedFailsCleanly) {
  {
    SCOPED_TRACE("a write-protected image directory");
    FaultSandbox box;
    box.WriteFrames(4);
    WriteFile(box / "output.mov", kOldMovie);
    ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), box.Env());
    OVIX_AS_ORDINARY_USER(box, &launch);  // root writes anywhere
    // Mode 0555 still lets the run list and read the frames, but denies creating or renaming
    // entries. It is lifted before the checks, since deleting entries needs write permission too.
    chmod(box.images().c_str(), 0555);
    const ProcessResult run = RunOvixProcess(launch);
    chmod(box.images().c_str(), 0755);
    EXPECT_CLEAN_FAILURE(run, "'" + box / "output.mov" + "'");
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFile(box / "output.mov") == kOldMovie);
    EXPECT_NOTHING_LEFT(box);
  }
  {
    SCOPED_TRACE("output.mov is a directory");
    FaultSandbox box;
    box.WriteFrames(4);
    MakeDirs(box / "output.mov");
    // A file inside keeps the directory from being removed as empty and shows that its contents
    // survive. No system error text is checked here, only the path.
    WriteFile(box / "output.mov/keep", "kept");
    const ProcessResult run =
        RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
    EXPECT_CLEAN_FAILURE(run, "'" + box / "output.mov" + "'");
    EXPECT_EQ(ReadFile(box / "output.mov/keep"), "kept");
    EXPECT_NOTHING_LEFT(box);
  }
}

}  // namespace
}  // namespace ovix::test
