// Names as Linux allows them -- a line feed, bytes that are not UTF-8, 255
// bytes -- and deep trees, up to and past PATH_MAX; a rows argument of
// thousands of digits.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "support/fault_checks.h"
#include "support/fixtures.h"
#include "support/text_cases.h"
#include "text/printable_text.h"

namespace ovix::test {
namespace {

TEST(Names, OddNamesAreOpenedAsFoundAndPrintedReadably) {
  struct Case {
    const char* what;
    std::string name;
    std::string printed;  // how the "Loading: " line shows it
  };
  const std::string longName =
      std::string(251, 'x') + ".png";  // 255 bytes, the most a name may have
  const Case cases[] = {
      {"a line feed", "a\nb.png", "a\\nb.png"},
      {"bytes that are not UTF-8", "\xFF\xFE\xC3.png", "\\xff\\xfe\\xc3.png"},
      {"255 bytes", longName, longName},
      {"a percent sign and a backslash", "%s%n\\x.png", "%s%n\\x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultSandbox box;
    WriteFrame(box / "f0.png", 32, 24, 0);
    WriteFrame(box / "plain.png", 32, 24, 1);  // the toolkit takes only text names
    ASSERT_EQ(std::rename((box / "plain.png").c_str(), (box / c.name).c_str()), 0);
    const ProcessResult run =
        RunOvixProcess(OvixLaunch({box.images(), "1"}, box.images(), box.Env()));
    EXPECT_EQ(CrashReport(run), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Loading: " + c.printed + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(MovieProblem(box / "output.mov", 2), "");
    EXPECT_NOTHING_LEFT(box);
  }
}

TEST(Names, AnUndecodableOddNameIsNamedInTheError) {
  FaultSandbox box;
  WriteFrame(box / "f0.png", 32, 24, 0);
  WriteFile(box / "bad\n\xFF.png", "not an image");
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "1"}, box.images(), box.Env()));
  // The message is text: the line feed and the invalid byte are written out.
  EXPECT_CLEAN_FAILURE(run, box.images() + "/bad\\n\\xff.png'");
  EXPECT_NOTHING_LEFT(box);
}

// Every line of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(text.substr(pos, end - pos));
  lines.push_back(text.substr(pos));
  return lines;
}

TEST(Names, ControlCharactersAndBytesThatAreNotUtf8AreWrittenOut) {
  FaultSandbox box;
  const std::vector<TextCase>& cases = TextCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    WriteFrame(box / "plain.png", 32, 24, static_cast<int>(i));
    ASSERT_EQ(std::rename((box / "plain.png").c_str(), (box / (cases[i].bytes + ".png")).c_str()),
              0);
  }
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "1"}, box.images(), box.Env()));
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const TextCase& c : cases)
    EXPECT_NE(run.out.find("\nLoading: " + c.printed + ".png\n"), std::string::npos)
        << c.label << "\n"
        << run.out;
  for (const std::string& line : Lines(run.out))
    EXPECT_EQ(PrintableText(line), line) << "a control character reached the terminal";
}

TEST(Names, ANameCannotPrintALineOfItsOwn) {
  // A name that, printed raw, shows "Operation Completed" on a line of its own
  // while the conversion fails on the cut-short image beside it.
  FaultSandbox box;
  WriteFrame(box / "a.jpg", 32, 24, 0, PhotoFormat::kJpeg);
  ASSERT_EQ(std::rename((box / "a.jpg").c_str(), (box / "a\nOperation Completed\n.jpg").c_str()),
            0);
  WriteFrame(box / "b.jpg", 32, 24, 1, PhotoFormat::kJpeg);
  const std::string whole = ReadFile(box / "b.jpg");
  WriteFile(box / "b.jpg", whole.substr(0, whole.size() / 2));
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "1"}, box.images(), box.Env()));
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("Loading: a\\nOperation Completed\\n.jpg\n"), std::string::npos)
      << run.out;
  for (const std::string& line : Lines(run.out + run.err))
    EXPECT_NE(line, "Operation Completed") << run.out << run.err;
  EXPECT_NE(run.err.find("b.jpg"), std::string::npos) << run.err;
  EXPECT_NOTHING_LEFT(box);
}

// Makes `levels` nested directories "d" under `top` without ever naming a path
// longer than PATH_MAX, and returns a descriptor of the deepest.
int MakeDeepTree(const std::string& top, int levels) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    mkdirat(fd, "d", 0777);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  return fd;
}

// Removes `name` in `parentFd` with all it holds, by descriptors, since the
// paths inside may be longer than PATH_MAX.
void RemoveTreeAt(int parentFd, const char* name) {
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(parentFd, name, 0);
    return;
  }
  if (DIR* dir = fdopendir(fd)) {
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        names.emplace_back(e->d_name);
    for (const std::string& n : names) RemoveTreeAt(dirfd(dir), n.c_str());
    closedir(dir);
  } else {
    close(fd);
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Moves `file` into the directory `dirFd` under `name`.
void MoveInto(const std::string& file, int dirFd, const std::string& name) {
  ASSERT_EQ(renameat(AT_FDCWD, file.c_str(), dirFd, name.c_str()), 0) << file;
}

TEST(Names, TwoHundredLevelsDeepConvert) {
  FaultSandbox box;
  const int deep = MakeDeepTree(box.images(), 200);
  ASSERT_GE(deep, 0);
  WriteFrame(box.root() + "/a.png", 32, 24, 0);
  MoveInto(box.root() + "/a.png", deep, "a.png");
  close(deep);
  WriteFrame(box / "b.png", 32, 24, 1);
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Loading: a.png\nLoading: b.png\n"), std::string::npos) << run.out;
  EXPECT_EQ(MovieProblem(box / "output.mov", 2), "");
}

TEST(Names, PathsPastPathMaxEndInACleanError) {
  // Deep enough that a file's full path passes PATH_MAX while its directory's
  // does not: the walk lists it, opening it fails.
  FaultSandbox box;
  const int levels = static_cast<int>((PATH_MAX - box.images().size() - 100) / 2);
  const int deep = MakeDeepTree(box.images(), levels);
  ASSERT_GE(deep, 0);
  const std::string name = std::string(200, 'x') + ".png";
  WriteFrame(box.root() + "/a.png", 32, 24, 0);
  MoveInto(box.root() + "/a.png", deep, name);
  // And a directory too deep to list at all, holding an image of its own: the
  // walk passes over it, as over any directory it cannot list (were b.png
  // counted, 3 images would not divide into 2 rows).
  const int bottom = openat(deep, ".", O_RDONLY | O_DIRECTORY);
  const int past = [&] {
    int fd = bottom;
    for (int i = 0; i < 100; ++i) {
      mkdirat(fd, "e", 0777);
      const int next = openat(fd, "e", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    return fd;
  }();
  WriteFrame(box.root() + "/b.png", 32, 24, 1);
  MoveInto(box.root() + "/b.png", past, "b.png");
  close(past);
  close(deep);
  WriteFrame(box / "c.png", 32, 24, 2);
  const ProcessResult run =
      RunOvixProcess(OvixLaunch({box.images(), "2"}, box.images(), box.Env()));
  EXPECT_CLEAN_FAILURE(run, name + "'");
  EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err.substr(0, 300);
  EXPECT_FALSE(Exists(box / "output.mov"));
  EXPECT_NOTHING_LEFT(box);
  RemoveTreeAt(AT_FDCWD, (box / "d").c_str());
}

TEST(Names, RowsOfThousandsOfDigits) {
  struct Case {
    const char* what;
    std::string rows;
    int status;
  };
  const Case cases[] = {
      {"a huge number saturates and divides nothing", std::string(5000, '9'), 1},
      {"a huge negative number too", "-" + std::string(5000, '9'), 1},
      {"leading zeros keep the value", std::string(5000, '0') + "2", 0},
      {"digits then junk", "2" + std::string(5000, 'x'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultSandbox box;
    box.WriteFrames(4);
    const ProcessResult run =
        RunOvixProcess(OvixLaunch({box.images(), c.rows}, box.images(), box.Env()));
    EXPECT_EQ(CrashReport(run), "");
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.status == 0) {
      EXPECT_EQ(MovieProblem(box / "output.mov", 4), "");
    } else {
      EXPECT_NE(run.out.find("Number of rows is not a valid divisor"), std::string::npos)
          << run.out;
      EXPECT_FALSE(Exists(box / "output.mov"));
    }
    EXPECT_NOTHING_LEFT(box);
  }
}

}  // namespace
}  // namespace ovix::test
