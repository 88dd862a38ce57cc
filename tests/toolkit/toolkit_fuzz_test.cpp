// The header checks with the toolkit's decoders behind them, on mutants of a
// small file of every format the decoders recognise by content (the toolkit's
// own files, and hand-built IFF, ANI and PNM): each mutant is refused with a
// reason or decodes to a whole picture, with nothing on standard error. Each
// format runs in a child process, so that a crash names its mutant instead of
// ending the test program; the files that once crashed a decoder are kept in
// tests/faults/image_crashers and run on every build.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>

#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "support/stderr_capture.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

constexpr int kWidth = 24, kHeight = 16;

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Chunk(const char* type, const std::string& body, std::string (*size)(std::uint32_t)) {
  std::string c = std::string(type, 4) + size(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

// An uncompressed ILBM of `planes` bit planes and its colour map.
std::string Ilbm(unsigned planes) {
  std::string bmhd = Be16(kWidth) + Be16(kHeight) + Be16(0) + Be16(0);
  bmhd += {char(planes), 0, 0, 0};  // planes, no mask, no compression, pad
  bmhd += Be16(0) + std::string{1, 1} + Be16(kWidth) + Be16(kHeight);
  std::string cmap;
  for (unsigned i = 0; i < (1u << planes); ++i) cmap += {char(i * 40), char(i * 90), char(i * 7)};
  const std::size_t rowBytes = (kWidth + 15) / 16 * 2;
  std::string body;
  for (int y = 0; y < kHeight; ++y)
    for (unsigned p = 0; p < planes; ++p) body += std::string(rowBytes, char(0x5A ^ (y * 3 + p)));
  return Chunk(
      "FORM",
      "ILBM" + Chunk("BMHD", bmhd, Be32) + Chunk("CMAP", cmap, Be32) + Chunk("BODY", body, Be32),
      Be32);
}

// An animated cursor of two steps over one icon.
std::string Ani() {
  const std::string ico = SavedBytes(DrawFrame(kWidth, kHeight, 7), wxBITMAP_TYPE_ICO);
  std::string anih = Le32(36) + Le32(1) + Le32(2) + Le32(kWidth) + Le32(kHeight) + Le32(32) +
                     Le32(1) + Le32(10) + Le32(1);
  return Chunk(
      "RIFF",
      "ACON" + Chunk("anih", anih, Le32) + Chunk("LIST", "fram" + Chunk("icon", ico, Le32), Le32),
      Le32);
}

struct Seed {
  const char* name;
  std::string (*make)();
  const char* refused = nullptr;  // the reason the file itself is refused with, if it is
};

std::string Saved(wxBitmapType type) { return SavedBytes(DrawFrame(kWidth, kHeight, 3), type); }

const Seed kSeeds[] = {
    {"png", [] { return Saved(wxBITMAP_TYPE_PNG); }},
    {"bmp", [] { return Saved(wxBITMAP_TYPE_BMP); }},
    {"gif", [] { return EncodeGif(DrawFrame(kWidth, kHeight, 3)); }},
    {"tif", [] { return Saved(wxBITMAP_TYPE_TIFF); }},
    {"tga", [] { return Saved(wxBITMAP_TYPE_TGA); }},
    {"xpm", [] { return Saved(wxBITMAP_TYPE_XPM); }},
    {"pcx", [] { return Saved(wxBITMAP_TYPE_PCX); }},
    {"ppm", [] { return Saved(wxBITMAP_TYPE_PNM); }},
    {"pgm", [] { return "P5\n4 2\n255\n" + std::string("\x01\x40\x80\xFF\x00\x10\x20\x30", 8); }},
    {"pbm", [] { return std::string("P1\n4 2\n1 0 1 0\n0 1 0 1\n"); }},
    {"ico", [] { return Saved(wxBITMAP_TYPE_ICO); }},
    {"cur", [] { return Saved(wxBITMAP_TYPE_CUR); }},
    {"ani", Ani, "it is RIFF data (form 'ACON'), which this program does not read"},
    {"iff", [] { return Ilbm(3); }},
};

// One mutant of `good`: a few bytes overwritten, sometimes a run of them set
// to a byte that headers count with (0, 0xFF, 0x96), sometimes cut.
std::string Mutant(const std::string& good, std::mt19937* random) {
  std::string bad = good;
  std::mt19937& r = *random;
  for (unsigned n = 1 + r() % 4; n > 0; --n) bad[r() % bad.size()] = static_cast<char>(r());
  if (r() % 4 == 0) {
    const char fills[] = {'\0', '\xFF', '\x96'};
    const std::size_t at = r() % bad.size();
    bad.replace(at, std::min<std::size_t>(1 + r() % 4, bad.size() - at), 1 + r() % 4,
                fills[r() % 3]);
  }
  if (r() % 5 == 0) bad.resize(1 + r() % bad.size());
  return bad;
}

// Empty when `bytes` decodes to a whole picture or is refused with a reason.
std::string DecodeProblem(const std::string& bytes) {
  RgbImage image;
  std::string reason;
  if (!DecodeImageBytes(AsBytes(bytes), &image, &reason))
    return reason.empty() ? "refused without a reason" : "";
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * image.height * 3)
    return "accepted as " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " with " + std::to_string(image.pixels.size()) + " bytes";
  return "";
}

// Where an input that broke a decoder is kept for the developer, past the
// test's own temporary directory.
std::string KeptInputPath(const std::string& name, const std::string& which, pid_t test) {
  return (std::filesystem::temp_directory_path() /
          ("ovix-crasher-" + name + "-" + std::to_string(test) + "-" + which))
      .string();
}

// Decodes inputs 0 to count - 1 of `input` in a child process, and fails the
// test with what went wrong: a signal (naming the input that raised it), a
// problem of DecodeProblem, or text on standard error. Inputs that broke a
// decoder are kept (KeptInputPath).
void DecodeInChild(const std::string& name, int count,
                   const std::function<std::string(int)>& input) {
  ScopedTempDir dir;
  const std::string current = dir / "input", problems = dir / "problems", printed = dir / "stderr";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    // A decoder that allocates for a picture no header declared fails here
    // instead of taking the machine.
    const rlimit space{2ull << 30, 2ull << 30};
    setrlimit(RLIMIT_AS, &space);
#endif
    std::freopen(printed.c_str(), "w", stderr);
    std::string found;
    for (int k = 0; k < count; ++k) {
      const std::string bytes = input(k);
      WriteFile(current, bytes);  // left behind if the decoder crashes
      std::string problem;
      try {
        problem = DecodeProblem(bytes);
      } catch (const std::exception& e) {
        problem = std::string("threw ") + e.what();
      }
      if (!problem.empty()) {
        const std::string kept = KeptInputPath(name, std::to_string(k), getppid());
        WriteFile(kept, bytes);
        found += "input " + std::to_string(k) + ": " + problem + " (kept in " + kept + ")\n";
      }
    }
    WriteFile(problems, found);
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    const std::string bytes = ReadFile(current);
    const std::string kept = KeptInputPath(name, "signal", getpid());
    WriteFile(kept, bytes);
    ADD_FAILURE() << "signal " << WTERMSIG(status) << " on an input of " << bytes.size()
                  << " bytes, kept in " << kept << ": " << Hex(bytes.substr(0, 64))
                  << "\nIt printed: " << ReadFile(printed).substr(0, 4000);
    return;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(problems), "");
  EXPECT_EQ(ReadFile(printed), "") << "the decoders print nothing";
}

constexpr int kMutantsPerSeed = 5000;

TEST(ToolkitFuzz, MutantsOfEveryFormatAreRefusedOrDecodeWholeAndQuietly) {
  InitToolkitOnce();
  for (const Seed& seed : kSeeds) {
    SCOPED_TRACE(seed.name);
    const std::string good = seed.make();
    if (seed.refused) {
      RgbImage image;
      std::string reason;
      EXPECT_FALSE(DecodeImageBytes(AsBytes(good), &image, &reason));
      EXPECT_NE(reason.find(seed.refused), std::string::npos) << reason;
    } else {
      ASSERT_EQ(DecodeProblem(good), "") << "the seed itself";
    }
    std::mt19937 random(20260103);
    DecodeInChild(seed.name, kMutantsPerSeed, [&](int) { return Mutant(good, &random); });
  }
}

TEST(ToolkitFuzz, EveryValueOfTheIlbmHeaderFieldsTheDecoderTrusts) {
  // The bit planes, the masking and the compression of the header, each
  // through all its values, the others as written.
  InitToolkitOnce();
  const std::string good = Ilbm(3);
  constexpr std::size_t kPlanes = 28, kMasking = 29, kCompression = 30;  // in the BMHD chunk
  ASSERT_EQ(good.substr(12, 4), "BMHD");
  ASSERT_EQ(good[kPlanes], 3);
  for (const std::size_t field : {kPlanes, kMasking, kCompression}) {
    SCOPED_TRACE("byte " + std::to_string(field));
    DecodeInChild("iff-" + std::to_string(field), 256, [&](int value) {
      std::string bytes = good;
      bytes[field] = static_cast<char>(value);
      return bytes;
    });
  }
}

TEST(ToolkitFuzz, TheToolkitsAssertionsGoIntoTheReasonAndNotToStandardError) {
  // A PGM whose pixels end long before its 34 x 2: the toolkit's reader
  // asserts on it, and would print that with a call stack.
  InitToolkitOnce();
  const std::string pgm = "P534 2\n255\n" + std::string("\x01\x40\x80\xFF\xA7\x56\x20\x07", 8);
  StderrCapture printed;
  RgbImage image;
  std::string reason;
  const bool decoded = DecodeImageBytes(AsBytes(pgm), &image, &reason);
  EXPECT_EQ(printed.Text(), "");
  EXPECT_FALSE(decoded);
  EXPECT_NE(reason.find("the toolkit's check (\"IsOk()\") failed"), std::string::npos) << reason;
}

TEST(ToolkitFuzz, FilesThatBrokeADecoderAreRefusedBeforeIt) {
  InitToolkitOnce();
  const std::filesystem::path corpus =
      std::filesystem::path(OVIX_SOURCE_DIR) / "tests/faults/image_crashers";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    if (entry.path().filename() != "README") files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << "the corpus is in " << corpus;
  StderrCapture printed;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = ReadFile(file);
    std::string reason;
    EXPECT_FALSE(CheckDeclaredSize(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), &reason));
    EXPECT_NE(reason, "");
    RgbImage image;
    EXPECT_FALSE(DecodeImageBytes(AsBytes(bytes), &image, &reason));
  }
  EXPECT_EQ(printed.Text(), "");
}

}  // namespace
}  // namespace ovix::test
