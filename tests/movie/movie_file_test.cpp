// Opening a movie file: what is not a regular file is refused at once, with
// the file's name and the reason.

#include "movie/movie_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

TEST(MovieFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  ScopedTempDir dir;
  // Nothing ever opens the FIFO for writing: an open that waited for a
  // writer would never return.
  ASSERT_EQ(mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
  MakeDirs(dir / "directory.mov");
  struct Case {
    std::string path, message;
  };
  for (const Case& c :
       {Case{dir / "fifo.mov", dir / "fifo.mov: not a regular file"},
        Case{dir / "directory.mov", dir / "directory.mov: is a directory"},
        Case{"/dev/null", "/dev/null: not a regular file"},
        Case{dir / "missing.mov", dir / "missing.mov: No such file or directory"}}) {
    std::string err;
    EXPECT_EQ(MovieFile::Open(c.path, &err), nullptr) << c.path;
    EXPECT_EQ(err, c.message);
  }
}

}  // namespace
}  // namespace ovix::test
