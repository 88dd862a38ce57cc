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

// The text is no image, so when such a file is collected, its name alone has decided.
void Touch(const std::string& path) { WriteFile(path, "not looked at by the walk"); }

struct SuffixRow {
  const char* name;
  bool collected;
};

// Two tests share these rows: one asks HasImageSuffix about each name, the other creates them as
// real files and walks over them. A new row marked true also needs its place in the expected list
// of CollectsByTheSuffixOfTheWholePath, which holds the nine that are true.
const SuffixRow kSuffixes[] = {
    {"a.png", true},       {"a.bmp", true},      {"a.jpg", true},
    {"a.gif", true},       {"a.tif", true},      {"a.tga", true},
    {"a.xpm", true},       {".png", true},  // the whole name is the suffix
    {"x.y.jpg", true},     {"a.PNG", false},     {"a.Jpg", false},
    {"a.JPG", false},      {"a.pNg", false},     {"a.jpeg", false},
    {"a.tiff", false},     {"a.png.bak", false}, {"a.png ", false},
    {"apng", false},       {"png", false},       {"a.", false},
    {"output.mov", false}, {"a.webp", false},    {"a.jpg~", false},
};

TEST(ImageSuffix, OnlyTheSevenLowerCaseSuffixes) {
  for (const SuffixRow& c : kSuffixes)
    EXPECT_EQ(HasImageSuffix(std::string("dir/") + c.name), c.collected) << c.name;
}

// In any case, the seven suffixes whatever their case, and the longer forms
// of two of them; no other names.
TEST(ImageSuffix, AnyCaseTakesTheSevenAndTheLongerFormsInEveryCase) {
  // 'a.PNG', 'a.jpeg' and 'a.tiff' are false in kSuffixes and true here, so the two tables
  // together fix the difference between the two modes.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a.png", true},   {"a.PNG", true},    {"a.pNg", true},  {"IMG_0001.JPG", true},
      {"a.Jpg", true},   {"a.jpeg", true},   {"a.JPEG", true}, {"a.jpe", true},
      {"a.JPE", true},   {"a.tiff", true},   {"a.TIFF", true}, {"a.TGA", true},
      {"a.XPM", true},   {"a.Gif", true},    {"a.BMP", true},  {"a.TIF", true},
      {"a.webp", false}, {"a.HEIC", false},  {"a.CR2", false}, {"a.png.bak", false},
      {"a.jpg~", false}, {"a.tif f", false}, {"apng", false},  {"output.mov", false},
  };
  for (const auto& [name, collected] : cases)
    EXPECT_EQ(HasImageSuffix(std::string("dir/") + name, SuffixCase::kAny), collected) << name;
}

// The line that says what the scan passed over, with the real walk: which
// files count, how many names it gives, and what it tells the user to do.
TEST(ScanImageFiles, SaysWhatItPassedOver) {
  // One directory of files and the outcome of scanning it. The note is compared as a whole; an
  // empty one means there was nothing to tell.
  struct Case {
    const char* label;
    std::vector<std::string> files;
    SuffixCase suffixCase;
    std::size_t collected;
    std::string note;
  };
  const std::string lower = "only lower-case .png .bmp .jpg .gif .tif .tga .xpm are: ";
  const std::string any =
      "only .png .bmp .jpg .gif .tif .tga .xpm .jpeg .jpe .tiff in any case are: ";
  // A note gives at most three names and then '...', but lists the unreadable formats in full: Raw
  // yields three names and ten suffixes, in lower case. Files that are no photos are not counted:
  // of the seven in Mixed, four are read, two are noted and notes.txt goes unmentioned. The advice
  // follows what --any-case would gain: it reads 'it', 'them' or '2 of them', and is left out when
  // it would gain nothing.
  const std::vector<Case> cases = {
      {"CameraNames",
       {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG", "IMG_0005.JPG",
        "IMG_0006.JPG"},
       SuffixCase::kLower,
       0,
       "6 files were not read, " + lower +
           "'IMG_0001.JPG', 'IMG_0002.JPG', 'IMG_0003.JPG', ...; --any-case reads them"},
      {"Mixed",
       {"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "DSC_0005.JPG", "scan.jpeg", "notes.txt"},
       SuffixCase::kLower,
       4,
       "2 files were not read, " + lower + "'DSC_0005.JPG', 'scan.jpeg'; --any-case reads them"},
      {"OneLongForm",
       {"a.jpg", "b.TIFF"},
       SuffixCase::kLower,
       1,
       "1 file was not read, " + lower + "'b.TIFF'; --any-case reads it"},
      {"FormatsNotRead",
       {"a.webp", "b.HEIC", "c.jpg"},
       SuffixCase::kLower,
       1,
       "2 files were not read, " + lower +
           "'a.webp', 'b.HEIC'; .webp and .heic are formats this program does not read"},
      {"Raw",
       {"a.CR2", "b.nef", "c.dng", "d.arw", "e.ORF", "f.rw2", "g.raf", "h.cr3", "i.avif", "j.heif"},
       SuffixCase::kLower,
       0,
       "10 files were not read, " + lower +
           "'a.CR2', 'b.nef', 'c.dng', ...; .cr2, .nef, .dng, .arw, .orf, .rw2, .raf, .cr3, "
           ".avif and .heif are formats this program does not read"},
      {"ReadableAndNot",
       {"a.JPG", "b.webp", "c.Png"},
       SuffixCase::kLower,
       0,
       "3 files were not read, " + lower +
           "'a.JPG', 'b.webp', 'c.Png'; --any-case reads 2 of them; .webp is a format this "
           "program does not read"},
      {"AnyCaseLeavesTheFormatsNotRead",
       {"a.JPG", "b.webp", "c.Png"},
       SuffixCase::kAny,
       2,
       "1 file was not read, " + any + "'b.webp'; .webp is a format this program does not read"},
      {"NoneSkipped",
       {"a.jpg", "b.png", "notes.txt", "output.mov", "a.png.bak"},
       SuffixCase::kLower,
       2,
       ""},
      {"NoneSkippedInAnyCase", {"a.JPG", "b.jpeg"}, SuffixCase::kAny, 2, ""},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const std::string& name : c.files) Touch(dir / name);
    std::vector<SkippedPhoto> skipped;
    // The scan returns what it took and lists in 'skipped' what it passed over. The note needs the
    // same mode as the scan, since both the suffixes it cites and its advice depend on it.
    const PathList images = ScanImageFiles(dir.path(), {}, c.suffixCase, &skipped);
    EXPECT_EQ(images.size(), c.collected) << c.label;
    EXPECT_EQ(SkippedPhotosNote(skipped, c.suffixCase), c.note) << c.label;
  }
}

// With any case the names keep the walk's order: natural order, whatever
// their case, subdirectories first.
TEST(ScanImageFiles, AnyCaseKeepsTheWalkOrder) {
  ScopedTempDir dir;
  for (const char* name : {"v10.JPG", "v2.jpeg", "v1.jpg", "V3.Png", "notes.txt"})
    Touch(dir / name);
  MakeDirs(dir / "sub");
  Touch(dir / "sub/x.TIFF");
  // 'V' (56 hex) is below 'v' (76 hex), so V3 comes before v1, while v2 comes before v10 by the
  // number's value. The subdirectory leads although 's' is above 'V'.
  const PathList expected = {dir / "sub/x.TIFF", dir / "V3.Png", dir / "v1.jpg", dir / "v2.jpeg",
                             dir / "v10.JPG"};
  EXPECT_EQ(ScanImageFiles(dir.path(), {}, SuffixCase::kAny), expected);
  // By default only v1.jpg is left: v2.jpeg is in lower case, but the longer form is not one of
  // the seven.
  EXPECT_EQ(ScanImageFiles(dir.path()), PathList{dir / "v1.jpg"});
}

TEST(ScanImageFiles, CollectsByTheSuffixOfTheWholePath) {
  ScopedTempDir dir;
  for (const SuffixRow& c : kSuffixes) Touch(dir / c.name);
  // A directory named like an image is no entry; what it holds is.
  MakeDirs(dir / "x.png");
  Touch(dir / "x.png/inner.jpg");
  // Only the end of the path counts: x.png/inner.txt has '.png' in its middle and is left out.
  Touch(dir / "x.png/inner.txt");

  PathList expected = {dir / "x.png/inner.jpg"};  // subdirectories first
  // then the files, in natural order
  for (const char* name :
       {".png", "a.bmp", "a.gif", "a.jpg", "a.png", "a.tga", "a.tif", "a.xpm", "x.y.jpg"})
    expected.push_back(dir / name);
  // The whole list is compared, so a path too many fails the test just as a missing one does.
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
  // The rule holds inside sub as well: deeper/d.jpg comes before c.jpg although 'c' sorts before
  // 'd'. Between the two subdirectories the name decides, so next comes before sub.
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
    Touch(dir / sub + "/v.png");
  }
  // s9 comes before s10 because 9 is less than 10. B.png leads the files since upper-case bytes
  // are lower. a01 and a1 have equal values, so the bytes decide, and '0' is below '1'.
  const PathList expected = {dir / "s9/v.png", dir / "s10/v.png", dir / "B.png",
                             dir / "a01.png",  dir / "a1.png",    dir / "img1.png",
                             dir / "img2.png", dir / "img10.png"};
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
}

TEST(ScanImageFiles, KeepsNamesAsTheirBytes) {
  ScopedTempDir dir;
  // Names that careless handling would change: printf directives, spaces, bytes that are not valid
  // UTF-8, a two-byte UTF-8 character, a leading dot, and a backslash, which is an ordinary
  // character in a POSIX name.
  const std::vector<std::string> names = {"%s %d %n.png", "with space.jpg", "\xFF\xFE latin.png",
                                          "\xC3\xBC.png", ".hidden.jpg",    "back\\slash.png"};
  for (const std::string& name : names) Touch(dir / name);
  const PathList paths = ScanImageFiles(dir.path());
  // The names all differ, so an equal count and each name found mean exactly these paths. Their
  // order is not checked here.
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
  // The target '..' is resolved from sub, so loop leads back to the walked directory. A walk that
  // followed it would meet near.png again as sub/loop/sub/near.png, and deeper on each round.
  ASSERT_EQ(symlink("..", (dir / "sub/loop").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
  // A file reached through a link has the link's name in its path, not that of the link's target.
  const PathList expected = {dir / "link/far.png", dir / "sub/near.png"};
  EXPECT_EQ(ScanImageFiles(dir.path()), expected);
}

// A missing directory gives the same empty list as an empty one; a caller that must tell them
// apart can ask IsDirectory.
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
  // The traversal itself does not filter by suffix: f.txt and h are recorded like g.png.
  EXPECT_EQ(files, (PathList{dir / "d1/d2/f.txt", dir / "d1/g.png", dir / "h"}));
  EXPECT_EQ(directories, (PathList{dir / "d1", dir / "d1/d2"}));
  // A directory is recorded before what it holds, and the walked directory itself is not recorded.
  EXPECT_EQ(
      all, (PathList{dir / "d1", dir / "d1/d2", dir / "d1/d2/f.txt", dir / "d1/g.png", dir / "h"}));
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
  // The empty name is not taken for the working directory.
  EXPECT_FALSE(IsDirectory(""));
}

}  // namespace
}  // namespace ovix::test
