// `ovix DIR ROWS` on image files crafted to cost far more than they hold:
// animations whose later images are huge, animated cursors declaring huge
// frames and step counts, and files whose size is a sparse hole, with and
// without a picture before it. Each run ends with its status and its words,
// in bounded time and peak resident memory (far above what a sound run takes,
// so that it catches a blow-up and never a slow machine), under a small
// decode budget, without a signal and leaving nothing behind. The files are
// built byte by byte here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_layout.h"
#include "support/fault_checks.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

std::string Le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// GIF codes, packed from the low bit up, in data sub-blocks.
class LzwBits {
 public:
  void Put(unsigned code, unsigned width) {
    m_bits |= static_cast<std::uint64_t>(code) << m_count;
    for (m_count += width; m_count >= 8; m_count -= 8, m_bits >>= 8)
      m_bytes += static_cast<char>(m_bits & 0xFF);
  }
  std::string SubBlocks() {
    if (m_count > 0) m_bytes += static_cast<char>(m_bits & 0xFF);
    std::string blocks;
    for (std::size_t at = 0; at < m_bytes.size(); at += 255) {
      const std::string block = m_bytes.substr(at, 255);
      blocks += static_cast<char>(block.size()) + block;
    }
    return blocks + '\0';
  }

 private:
  std::string m_bytes;
  std::uint64_t m_bits = 0;
  unsigned m_count = 0;
};

// The LZW data (code size 8) of `pixels` pixels of colour 0, valid and in few
// bytes: after the first literal each code names the entry the decoder is
// making (the string before it and one more pixel), so each draws one pixel
// more than the one before; literals draw what is left.
std::string BlankLzw(std::uint64_t pixels) {
  constexpr unsigned kClear = 256, kEnd = 257;
  LzwBits out;
  unsigned width = 9, next = kClear + 2;
  std::vector<std::uint64_t> length(4096, 1);
  out.Put(kClear, width);
  out.Put(0, width);
  std::uint64_t drawn = 1;
  unsigned previous = 0;
  while (drawn < pixels) {
    const bool grows = next < 4096 && drawn + length[previous] + 1 <= pixels;
    const unsigned code = grows ? next : 0;
    out.Put(code, width);
    if (next < 4096) {
      length[next] = length[previous] + 1;
      if (++next == (1u << width) && width < 12) ++width;
    }
    drawn += length[code];
    previous = code;
  }
  out.Put(kEnd, width);
  return out.SubBlocks();
}

// A GIF of a `side` x `side` image followed by `more` images of `bigSide`
// squared, all blank: the toolkit's decoder would decode every one.
std::string Animation(unsigned side, unsigned more, unsigned bigSide) {
  std::string gif =
      "GIF89a" + Le16(side) + Le16(side) + std::string("\x80\x00\x00", 3);  // 2 colours
  gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  const auto image = [](unsigned s) {
    return "\x2C" + Le16(0) + Le16(0) + Le16(s) + Le16(s) + '\0' + '\x08' +
           BlankLzw(std::uint64_t{s} * s);
  };
  gif += image(side);
  const std::string big = image(bigSide);
  for (unsigned i = 0; i < more; ++i) gif += big;
  return gif + "\x3B";
}

// An animated cursor of `steps` steps of `side` x `side` frames and no icon.
std::string Cursor(std::uint32_t side, std::uint32_t steps) {
  const std::string anih = Le32(36) + Le32(1) + Le32(steps) + Le32(side) + Le32(side) + Le32(32) +
                           Le32(1) + Le32(10) + Le32(1);
  const std::string body = "ACON" + std::string("anih") + Le32(36) + anih + "LIST" + Le32(4) +
                           "fram" + std::string("seq ") + Le32(4) + Le32(0) + "rate" + Le32(4) +
                           Le32(10);
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Writes `bytes`, then makes the file `size` bytes long with a hole.
void WriteSparse(const std::string& path, const std::string& bytes, std::uint64_t size) {
  WriteFile(path, bytes);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

struct Case {
  const char* name;
  void (*write)(const FaultSandbox& box);  // the images, named a.png ... in order
  const char* rows;
  int status;
  const char* words;     // in standard output or error
  long memoryMiB;        // the bound on the child's peak resident memory
  std::uint32_t frames;  // of the movie, when one is written
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

const Case kCases[] = {
    // 120 images of 2000 x 2000 after a small first one: 480 MB decoded.
    {"AnimationOfHugeImages",
     [](const FaultSandbox& box) { WriteFile(box / "a.gif", Animation(40, 120, 2000)); }, "1", 0,
     "Operation Completed", 200, 1},
    // Eight of them decoded at once, under a budget of 64 MiB.
    {"EightAnimations",
     [](const FaultSandbox& box) {
       const std::string gif = Animation(40, 60, 2000);
       for (char name = 'a'; name < 'a' + 8; ++name)
         WriteFile(box / (std::string(1, name) + ".gif"), gif);
     },
     "2", 0, "Operation Completed", 300, 8},
    // The toolkit's cursor decoder made 1.2 GB of each, or grew its steps
    // until the kernel killed it.
    {"CursorsDeclaringHugeFrames",
     [](const FaultSandbox& box) {
       for (char name = 'a'; name < 'a' + 4; ++name)
         WriteFile(box / (std::string(1, name) + ".png"), Cursor(20000, 1));
     },
     "2", 1, "RIFF data (form 'ACON')", 200, 0},
    {"CursorOfHugeStepCount",
     [](const FaultSandbox& box) { WriteFile(box / "a.png", Cursor(32, 0x96969696)); }, "1", 1,
     "RIFF data (form 'ACON')", 200, 0},
    // A PGM whose pixels end long before its 34 x 2: the toolkit's reader
    // asserts, and would print that with a call stack.
    {"ImageTheToolkitAssertsOn",
     [](const FaultSandbox& box) {
       WriteFile(box / "a.png",
                 "P534 2\n255\n" + std::string("\x01\x40\x80\xFF\xA7\x56\x20\x07", 8));
     },
     "1", 1, "the toolkit's check (\"IsOk()\") failed", 200, 0},
    // 64 GiB of nothing: only as much is read as a header could need.
    {"SparseFileOfNoFormat",
     [](const FaultSandbox& box) {
       WriteFrame(box / "a.png", 32, 24, 1);
       WriteSparse(box / "b.png", "", 64 * kGiB);
     },
     "1", 1, "not an image in a format this program can read", 200, 0},
    // A whole picture, then 3 GiB of hole: the picture is all its decoder needs.
    {"PictureBeforeASparseHole",
     [](const FaultSandbox& box) {
       WriteFrame(box / "a.png", 32, 24, 1);
       WriteSparse(box / "b.png", ReadFile(box / "a.png"), 3 * kGiB);
     },
     "1", 0, "Operation Completed", 200, 2},
};

class ImageBombs : public ::testing::TestWithParam<Case> {};

TEST_P(ImageBombs, EndWithTheirStatusAndWordsInBoundedTimeAndMemory) {
  const Case& c = GetParam();
  FaultSandbox box;
  c.write(box);
  std::map<std::string, std::string> env = box.Env();
  env["OVIX_MEMORY"] = "64M";
  const ProcessResult run = RunOvixProcess(OvixLaunch({box.images(), c.rows}, box.images(), env));
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(CrashReport(run), "");
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(c.words), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.err.find("Call stack"), std::string::npos) << run.err;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.maxRssKb, c.memoryMiB * 1024) << "peak resident memory, KiB";
#endif
  if (c.status == 0) {
    EXPECT_EQ(MovieProblem(box / "output.mov", c.frames), "");
  } else {
    EXPECT_FALSE(Exists(box / "output.mov"));
  }
  EXPECT_NOTHING_LEFT(box);
}

INSTANTIATE_TEST_SUITE_P(Crafted, ImageBombs, ::testing::ValuesIn(kCases));

#if !defined(__SANITIZE_ADDRESS__)
// Each worker thread reserves its stack and an allocator arena of address
// space: under a tight limit only some of them start. The run goes on with
// those. A limit under which the program's libraries cannot even be mapped
// (status 127 from the loader) tells nothing, and the next is tried.
TEST(ImageBombs, AConversionGoesOnWithTheWorkersThatStart) {
  FaultSandbox box;
  box.WriteFrames(16, 64, 48);
  bool ran = false;
  for (const unsigned long long mib : {260ull, 300ull, 400ull}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    ProcessLaunch launch = OvixLaunch({box.images(), "4"}, box.images(), box.Env());
    launch.addressSpaceLimit = mib << 20;
    const ProcessResult run = RunOvixProcess(launch);
    if (run.status == 127) continue;
    ran = true;
    EXPECT_EQ(CrashReport(run), "");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(MovieProblem(box / "output.mov", 16), "");
    EXPECT_NOTHING_LEFT(box);
  }
  EXPECT_TRUE(ran) << "no limit let the program start";
}

// A new thread's stack is as large as the stack limit says: with a limit far
// above the address space left, no worker can start, while the program itself,
// whose stack grows only as it is used, runs. The run ends with the reason and
// leaves nothing, not even an unfinished movie.
TEST(ImageBombs, AConversionThatCanStartNoWorkerEndsWithTheReason) {
  FaultSandbox box;
  box.WriteFrames(4, 64, 48);
  ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), box.Env());
  launch.stackLimit = 4ull << 30;
  launch.addressSpaceLimit = 3ull << 30;
  EXPECT_CLEAN_FAILURE(RunOvixProcess(launch), "cannot start a worker thread: ");
  EXPECT_FALSE(Exists(box / "output.mov"));
  EXPECT_NOTHING_LEFT(box);
}
#endif

}  // namespace
}  // namespace ovix::test
