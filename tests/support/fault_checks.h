#pragma once
// What every fault case asserts: a run that failed cleanly (status 1, a
// message naming the file, no success line, no crash or sanitizer report), or
// a movie that is complete; and in both cases nothing left behind.

#include <cstdint>
#include <map>
#include <string>

#include "support/fixtures.h"
#include "support/process.h"

namespace ovix::test {

/// A test-owned image directory and a test-owned TMPDIR, side by side.
class FaultSandbox {
 public:
  FaultSandbox();
  const std::string& root() const { return m_root.path(); }
  const std::string& images() const { return m_images; }
  const std::string& tmp() const { return m_tmp; }
  std::string operator/(const std::string& name) const { return m_images + "/" + name; }
  /// The environment that points the child's TMPDIR at tmp().
  std::map<std::string, std::string> Env() const { return {{"TMPDIR", m_tmp}}; }
  /// `count` PNG frames f000.png ... of `width` x `height`.
  void WriteFrames(int count, int width = 32, int height = 24) const;
  /// `count` copies f000.png ... of one large frame: slow enough on one core
  /// that a run stopped after its first "Loading: " line stops mid-work.
  void WriteSlowFrames(int count) const;

 private:
  ScopedTempDir m_root;
  std::string m_images, m_tmp;
};

/// The name of frame `index` as WriteFrames writes it: "f000.png", "f001.png", ...
std::string FrameName(int index);

/// Makes `launch` run as an ordinary user, for cases that depend on a
/// permission being refused: root reads and writes anything. As root, opens
/// the sandbox's directories to everyone and runs the child as "nobody",
/// from a copy of the program in the sandbox; otherwise the tests already run
/// as an ordinary user and nothing changes. Empty, or why the case must skip:
/// nobody cannot enter a directory above the sandbox.
std::string AsOrdinaryUser(const FaultSandbox& box, ProcessLaunch* launch);

/// Skips the test when AsOrdinaryUser cannot make `launch` run as nobody.
#define OVIX_AS_ORDINARY_USER(box, launch)                                                 \
  if (const std::string why = ::ovix::test::AsOrdinaryUser((box), (launch)); !why.empty()) \
  GTEST_SKIP() << why

/// Names in `directory` that a run must never leave: unfinished output files
/// (".output.mov.*") and scratch directories ("ovix-*").
std::string Leftovers(const std::string& directory);

/// Empty when `run` ended by itself, without a sanitizer report; else why not.
std::string CrashReport(const ProcessResult& run);

/// Empty when `path` holds a complete object movie of `frames` frames: 'moov'
/// then 'mdat', every chunk offset on its sample, nothing after the last, and
/// no problem the reader finds (every sample one whole JPEG among them); else
/// what is wrong.
std::string MovieProblem(const std::string& path, std::uint32_t frames);

}  // namespace ovix::test

/// A clean failure: status 1, `mention` in the error text, no success line.
#define EXPECT_CLEAN_FAILURE(run, mention)                                          \
  do {                                                                              \
    const auto& run_ = (run);                                                       \
    EXPECT_EQ(::ovix::test::CrashReport(run_), "");                                 \
    EXPECT_EQ(run_.status, 1) << run_.out << run_.err;                              \
    EXPECT_EQ(run_.out.find("Operation Completed"), std::string::npos) << run_.out; \
    EXPECT_NE(run_.err.find(mention), std::string::npos)                            \
        << "error text lacks \"" << (mention) << "\":\n"                            \
        << run_.err;                                                                \
  } while (false)

/// Nothing unfinished in the image directory or the TMPDIR of `box`.
#define EXPECT_NOTHING_LEFT(box)                            \
  do {                                                      \
    EXPECT_EQ(::ovix::test::Leftovers((box).images()), ""); \
    EXPECT_EQ(::ovix::test::Leftovers((box).tmp()), "");    \
  } while (false)

namespace ovix::test {

/// A small tmpfs mounted at `path` (created if needed) for the life of the
/// object; ok() is false where mounting is not permitted.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& path, std::size_t bytes);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool ok() const { return m_mounted; }
  const std::string& why() const { return m_why; }
  /// Fills the file system with a file "filler", then frees `leaveBytes`
  /// (rounded down to whole pages) of it again.
  void Fill(std::size_t leaveBytes) const;

 private:
  std::string m_path, m_why;
  bool m_mounted = false;
};

}  // namespace ovix::test
