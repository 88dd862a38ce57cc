// The walk over an image directory: which names are collected, and in what
// order, with real directories made in the test.

#include "collect/dir_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

void Touch(const std::string& path) { WriteFile(path, "not looked at by the walk"); }

// The same answer is expected of HasImageSuffix on the bare name and of a scan over a real file of
// that name.
struct SuffixCase {
  const char* name;
  bool collected;
};

// Both tests below use this table, and the scan test creates a file for every row, so each name
// has to be one the file system can hold.
const SuffixCase kSuffixes[] = {
    {"a.png", true},     {"a.bmp", true},      {"a.jpg", true},     {"a.gif", true},
    {"a.tif", true},     {"a.tga", true},      {"a.xpm", true},
    {".png", true},      // the whole name is the suffix
    {"x.y.jpg", true},
    {"a.PNG", false},    {"a.Jpg", false},     {"a.JPG", false},    {"a.pNg", false},
    {"a.jpeg", false},   {"a.tiff", false},    {"a.png.bak", false}, {"a.png ", false},
    {"apng", false},     {"png", false},       {"a.", false},        {"output.mov", false},
    {"a.webp", false},   {"a.jpg~", false},
};

// The "dir/" in front makes the argument a path, so for ".png" the suffix starts right after a
// slash rather than at the start of the string.
TEST(ImageSuffix, OnlyTheSevenLowerCaseSuffixes) {
  for (const SuffixCase& c : kSuffixes)
    EXPECT_EQ(HasImageSuffix(std::string("dir/") + c.name), c.collected) << c.name;
}

TEST(ScanImageFiles, CollectsByTheSuffixOfTheWholePath) {
  ScopedTempDir dir;
  for (const SuffixCase& c : kSuffixes) Touch(dir / c.name);
  // A directory named like an image is no entry; what it holds is.
  MakeDirs(dir / "x.png");
  // The path of inner.txt has .png in its middle, so a match anywhere but at the end would collect
  // it too.
  Touch(dir / "x.png/inner.jpg");
  Touch(dir / "x.png/inner.txt");

  // Compared as a whole list, so a row added to kSuffixes as collected must also be added to the
  // names below, at its sorted place. ".png" leads because '.' is a smaller byte than 'a'.
  PathList expected = {dir / "x.png/inner.jpg"};  // subdirectories first
  // then the files, in natural order
  for (const char* name : {".png", "a.bmp", "a.gif", "a.jpg", "a.png", "a.tga", "a.tif", "a.xpm",
                           "x.y.jpg"})
    expected.push_back(dir / name);
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
}

TEST(ScanImageFiles, SubdirectoriesFirstEachWithItsWholeSubtree) {
  ScopedTempDir dir;
  Touch(dir / "a.jpg");
  Touch(dir / "b.jpg");
  MakeDirs(dir / "sub/deeper");
  Touch(dir / "sub/c.jpg");
  Touch(dir / "sub/deeper/d.jpg");
  MakeDirs(dir / "next");
  Touch(dir / "next/e.jpg");
  // The rule applies again at each level: next sorts before sub, d.jpg in sub/deeper comes before
  // c.jpg in sub, and the files of the root end the list. The files were made in another order, so
  // creation order cannot pass for this one.
  const PathList expected = {dir / "next/e.jpg", dir / "sub/deeper/d.jpg", dir / "sub/c.jpg",
                             dir / "a.jpg", dir / "b.jpg"};
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
  // One trailing '/' of the walked name is dropped, never doubled.
  const PathList withSlash = ScanImageFiles(dir.path() + "/");
  EXPECT_EQ(withSlash, expected);
}

TEST(ScanImageFiles, NaturalOrderForFilesAndDirectories) {
  ScopedTempDir dir;
  for (const char* name : {"img10.png", "img2.png", "img1.png", "a1.png", "a01.png", "B.png"})
    Touch(dir / name);
  for (const char* sub : {"s10", "s9"}) {
    MakeDirs(dir / sub);
    // The / binds tighter than the +, so the directory path is joined first and "/v.png" is
    // appended to it.
    Touch(dir / sub + "/v.png");
  }
  // Plain byte order would put s10 before s9 and img10 before img2. "B" comes first as a smaller
  // byte than 'a', and a01 precedes a1 because equal values fall back to byte order.
  const PathList expected = {dir / "s9/v.png", dir / "s10/v.png", dir / "B.png",
                             dir / "a01.png",  dir / "a1.png",    dir / "img1.png",
                             dir / "img2.png", dir / "img10.png"};
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
}

TEST(ScanImageFiles, KeepsNamesAsTheirBytes) {
  ScopedTempDir dir;
  // Names that formatting or a character conversion would change: printf directives, bytes that
  // are not valid UTF-8, a two-byte UTF-8 letter, and a backslash, which is an ordinary name byte
  // here.
  const std::vector<std::string> names = {"%s %d %n.png", "with space.jpg", "\xFF\xFE latin.png",
                                          "\xC3\xBC.png", ".hidden.jpg", "back\\slash.png"};
  for (const std::string& name : names) Touch(dir / name);
  const PathList paths = ScanImageFiles(dir.path());
  // Order is left open. An equal count together with every name found means that nothing was
  // added, lost or altered.
  ASSERT_EQ(paths.size(), names.size());
  for (const std::string& name : names) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), dir / name), paths.end()) << name;
    EXPECT_TRUE(Exists(dir / name));
  }
}

TEST(ScanImageFiles, PassesOverLinkLoopsAndFollowsLinksToDirectories) {
  ScopedTempDir dir;
  ScopedTempDir outside;
  Touch(outside / "far.png");
  MakeDirs(dir / "sub");
  Touch(dir / "sub/near.png");
  // A relative link target is resolved from the link's own directory, so sub/loop leads back to
  // the root of the walk. Followed, it would list near.png again as sub/loop/sub/near.png.
  ASSERT_EQ(symlink("..", (dir / "sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
  // far.png is reported under the link's path, not under the directory the link leads to.
  const PathList expected = {dir / "link/far.png", dir / "sub/near.png"};
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
}

TEST(ScanImageFiles, EmptyForAMissingOrEmptyDirectory) {
  ScopedTempDir dir;
  EXPECT_TRUE(ScanImageFiles(dir.path()).empty());
  EXPECT_TRUE(ScanImageFiles(dir / "missing").empty());
}

TEST(Visitors, RecordWhatTheirNamesSay) {
  ScopedTempDir dir;
  MakeDirs(dir / "d1/d2");
  Touch(dir / "d1/d2/f.txt");
  Touch(dir / "d1/g.png");
  Touch(dir / "h");

  PathList files, directories, all;
  FileRecorder fileVisitor(files);
  DirectoryRecorder directoryVisitor(directories);
  EntryRecorder allVisitor(all);
  TraverseDirectory(dir.path(), fileVisitor);
  TraverseDirectory(dir.path(), directoryVisitor);
  TraverseDirectory(dir.path(), allVisitor);
  EXPECT_EQ(files, (PathList{dir / "d1/d2/f.txt", dir / "d1/g.png", dir / "h"}));
  // A directory is recorded before what it holds, and the walked root itself is not recorded.
  EXPECT_EQ(directories, (PathList{dir / "d1", dir / "d1/d2"}));
  EXPECT_EQ(all, (PathList{dir / "d1", dir / "d1/d2", dir / "d1/d2/f.txt", dir / "d1/g.png",
                           dir / "h"}));
}

TEST(IsDirectory, OnlyExistingDirectories) {
  ScopedTempDir dir;
  Touch(dir / "file");
  MakeDirs(dir / "sub");
  EXPECT_TRUE(IsDirectory(dir.path()));
  EXPECT_TRUE(IsDirectory(dir.path() + "/"));
  EXPECT_TRUE(IsDirectory(dir / "sub"));
  EXPECT_FALSE(IsDirectory(dir / "file"));
  EXPECT_FALSE(IsDirectory(dir / "missing"));
  EXPECT_FALSE(IsDirectory(""));
}

}  // namespace
}  // namespace ovix::test
