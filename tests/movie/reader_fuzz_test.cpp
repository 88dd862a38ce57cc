// A seeded mutation loop over the reader: movies from the corpus with bytes
// flipped, set to telling values (0, 1, FF, sizes near the file's), cut, or
// with ranges copied over each other, read and listed for a fixed number of
// inputs. Under the sanitize preset any read outside a buffer, overflow or
// leak of control ends the test; here every finding must lie in the file,
// every sample within the file unless a problem says it is not, and the
// program's outputs must be whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "inspect/atom_listing.h"
#include "inspect/json_output.h"
#include "inspect/summary.h"
#include "movie/movie_reader.h"
#include "support/fixtures.h"

namespace ovix::test {
namespace {

constexpr int kInputsPerSeed = 1500;

Bytes Mutate(Bytes b, std::mt19937& random) {
  const auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const int edits = 1 + static_cast<int>(pick(6));
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const std::size_t at = pick(b.size());
    switch (pick(6)) {
      case 0:  // one bit
        b[at] = static_cast<std::uint8_t>(b[at] ^ (1u << pick(8)));
        break;
      case 1: {  // a telling byte
        static const std::uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10};
        b[at] = kValues[pick(sizeof kValues)];
        break;
      }
      case 2: {  // a 32-bit field set to a size the reader must doubt
        const std::uint32_t values[] = {0,
                                        1,
                                        7,
                                        8,
                                        0xFFFFFFFF,
                                        0x7FFFFFFF,
                                        static_cast<std::uint32_t>(b.size()),
                                        static_cast<std::uint32_t>(b.size() - at),
                                        20};
        const std::uint32_t v = values[pick(sizeof values / sizeof values[0])];
        for (std::size_t k = 0; k < 4 && at + k < b.size(); ++k)
          b[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        break;
      }
      case 3:  // cut short
        b.resize(at);
        break;
      case 4: {  // a range copied over another
        const std::size_t from = pick(b.size()), length = pick(64);
        for (std::size_t k = 0; k < length && from + k < b.size() && at + k < b.size(); ++k)
          b[at + k] = b[from + k];
        break;
      }
      default:  // bytes inserted, moving everything after them
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), pick(16),
                 static_cast<std::uint8_t>(pick(256)));
        break;
    }
  }
  return b;
}

TEST(ReaderFuzz, AnyBytesEndInADescriptionWithinTheFile) {
  const std::string corpus = std::string(OVIX_SOURCE_DIR) + "/tests/fuzz/corpus";
  const std::vector<std::string> seeds = ListDir(corpus);
  ASSERT_GE(seeds.size(), 4u);
  std::mt19937 random(20261222);
  for (const std::string& seed : seeds) {
    const std::string original = ReadFile(corpus + "/" + seed);
    const Bytes bytes(original.begin(), original.end());
    // The seed itself reads without a problem.
    EXPECT_EQ(ReadMovie(MemorySource(bytes, seed))->description.problems.size(), 0u) << seed;
    for (int i = 0; i < kInputsPerSeed; ++i) {
      const MemorySource source(Mutate(bytes, random), seed + " mutant " + std::to_string(i));
      const auto movie = ReadMovie(source);
      const ObjectDescription& d = movie->description;
      for (const auto* list : {&d.problems, &d.notes})
        for (const Finding& f : *list)
          ASSERT_LE(f.offset, source.Size()) << source.path() << ": " << f.message;
      ASSERT_LE(d.image.samples.size(), kMaxSamples);
      std::size_t outside = 0;
      for (const FrameSample& s : d.image.samples)
        outside += source.Holds(s.offset, s.size) ? 0 : 1;
      if (outside > 0) {
        const std::string said = std::to_string(outside) +
                                 (outside == 1 ? " sample lies" : " samples lie") +
                                 " past the end of the file";
        ASSERT_TRUE(std::any_of(d.problems.begin(), d.problems.end(),
                                [&](const Finding& f) { return f.message.rfind(said, 0) == 0; }))
            << source.path() << ": no problem says: " << said;
      }
      if (d.kind == MovieKind::NotQuickTime) {
        ASSERT_EQ(d.problems.size(), 1u) << source.path();
      }
      // The program's outputs take whatever the reader found.
      const std::vector<ListingNode> atoms = ListAtoms(*movie, source);
      ASSERT_FALSE(FormatAtomTree(atoms).empty() && !movie->atoms.top.empty()) << source.path();
      const std::string json = FormatJson(source.path(), d, &atoms);
      ASSERT_NE(json.find("\"problems\": ["), std::string::npos) << source.path();
      ASSERT_EQ(json.substr(json.size() - 2), "}\n") << source.path();
      ASSERT_NE(FormatSummary(source.path(), d)
                    .find("\n  problems: " + std::to_string(d.problems.size()) + "\n"),
                std::string::npos)
          << source.path();
      if (d.object.rows > 0 && d.object.columns > 0) {
        const long long last = d.views.Sample(0, d.object.rows - 1, d.object.columns - 1);
        ASSERT_LT(last, static_cast<long long>(d.image.samples.size()));
      }
    }
  }
}

}  // namespace
}  // namespace ovix::test
