// The invariant checks of a written movie read back catch what they are there
// to catch: each fault is put into a good movie by hand and must be reported.

#include "support/written_movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "support/fixtures.h"
#include "support/test_frames.h"

namespace ovix::test {
namespace {

std::string GoodMovie() {
  ScopedTempDir dir;
  std::string err;
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(MakeMovie(FixedFrames::Stepped(8, 64, 48), 4, 2, dir / "output.mov",
                        ConversionOptions{}, &err))
      << err;
  return ReadFile(dir / "output.mov");
}

// Overwrites four bytes in place, most significant first: 4294 becomes 00 00 10 C6. The caller
// must keep offset + 3 inside the file, since nothing checks it.
void PutU32(std::string& file, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

TEST(WrittenMovieCheck, FindsAtomsByPath) {
  const WrittenMovie movie(GoodMovie());
  // Fatal, because the next line dereferences the result.
  ASSERT_NE(movie.Find("moov/trak[3]/mdia/minf/stbl/stco"), nullptr);
  EXPECT_EQ(movie.Find("moov/trak[3]/mdia/minf/stbl/stco")->offset, 1913u);
  EXPECT_EQ(movie.Find("moov/trak")->offset, 116u);  // [1] when no index is given
  EXPECT_EQ(movie.Find("moov/trak[2]")->offset, 812u);
  EXPECT_EQ(movie.Find("moov/trak[4]"), nullptr);
  EXPECT_EQ(movie.Find("moov/trak[3]/tref"), nullptr);
  EXPECT_EQ(movie.Find("mdat")->size, movie.file().size() - 1965);
  EXPECT_EQ(movie.CheckInvariants(), std::vector<std::string>{});
}

struct Fault {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture and must carry their offsets as
  // literals.
  void (*inject)(std::string& file);
  const char* reported;  // part of the problem the reader reports
};

// The offsets fit only the layout of GoodMovie(). With 'stco' at 1913, its chunk count is at 1925
// and its second chunk offset at 1933.
const Fault kFaults[] = {
    {"a byte after the last frame", [](std::string& f) { f += 'x'; }, "the last sample ends"},
    {"the last frame cut short", [](std::string& f) { f.pop_back(); }, "the last sample ends"},
    {"a chunk offset one off", [](std::string& f) { PutU32(f, 1933, 4294); }, "a sample starts at"},
    {"a frame size one off", [](std::string& f) { PutU32(f, 1885, 1101); }, "a sample starts at"},
    {"a container one word too big", [](std::string& f) { PutU32(f, 500, 316); },
     "runs past the end of its parent"},
    {"a container one word too small", [](std::string& f) { PutU32(f, 1699, 242); },
     "runs past the end of its parent"},
    {"'mdat' not last",
     [](std::string& f) {
       PutU32(f, 1965, 12993 - 1965);  // an 'mdat' that ends, and an atom after it
       // The length 8 is needed because the text starts with zero bytes, and the literal is split
       // so that the 'f' is not read as part of the hex escape.
       f += std::string(
           "\0\0\0\x08"
           "free",
           8);
     },
     "top-level atoms"},
    {"one chunk too few", [](std::string& f) { PutU32(f, 1925, 3); }, "sample places"},
};

TEST(WrittenMovieCheck, ReportsEveryInjectedFault) {
  const std::string good = GoodMovie();
  // A changed layout stops the test here, before the fixed offsets hit other fields.
  ASSERT_EQ(good.size(), 12993u);
  for (const Fault& fault : kFaults) {
    // A fresh copy each time, so faults do not add up.
    std::string file = good;
    fault.inject(file);
    const std::vector<std::string> problems = WrittenMovie(file).CheckInvariants();
    std::string all;
    // A fault may cause several problems; one containing the expected text is enough.
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_NE(all.find(fault.reported), std::string::npos) << fault.name << " gave:\n" << all;
  }
}

}  // namespace
}  // namespace ovix::test
