// Damaged files of each of the seven formats, and of the JPEG codings and
// colour spaces: cut at many lengths, single bytes flipped in the header and
// in the body, decoded from memory as the converter decodes a file's bytes. Decoding gives a clean
// error with a reason or a whole picture, never undefined behaviour (this runs in the sanitizer
// build too); a conversion with such a file either fails naming it or writes a complete movie,
// and one with a decompression bomb fails before the bomb's pixels are allocated.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "frames/image_decode.h"
#include "support/byte_layout.h"
#include "support/fault_checks.h"
#include "support/image_bytes.h"
#include "support/jpeg_fixtures.h"
#include "support/stderr_capture.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

constexpr int kWidth = 40, kHeight = 30;

std::string ToolkitFile(wxBitmapType type, int seed) {
  InitToolkitOnce();
  wxImage image = DrawnImage(kWidth, kHeight, seed);
  if (type == wxBITMAP_TYPE_JPEG) image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
  return SavedBytes(image, type);
}

std::string Jpeg(JpegFlavour flavour, int seed) {
  InitToolkitOnce();
  return JpegFixture(DrawFrame(kWidth, kHeight, seed), flavour);
}

struct FormatCase {
  const char* suffix;
  std::string (*make)(int seed);  // a whole, valid file
};

const FormatCase kFormats[] = {
    {".png", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_PNG, seed); }},
    {".bmp", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_BMP, seed); }},
    {".jpg", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_JPEG, seed); }},
    {".gif",
     [](int seed) {
       InitToolkitOnce();
       return EncodeGif(DrawFrame(kWidth, kHeight, seed));
     }},
    {".tif", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_TIFF, seed); }},
    {".tga", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_TGA, seed); }},
    {".xpm", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_XPM, seed); }},
    // The JPEG codings and colour spaces that take other paths through libjpeg.
    {".progressive.jpg", [](int seed) { return Jpeg(JpegFlavour::kProgressive, seed); }},
    {".arithmetic.jpg", [](int seed) { return Jpeg(JpegFlavour::kArithmetic, seed); }},
    {".cmyk.jpg", [](int seed) { return Jpeg(JpegFlavour::kCmyk, seed); }},
};

// Cut lengths: every length inside the first 100 bytes, then 60 spread over the rest.
std::set<std::size_t> CutLengths(std::size_t size) {
  std::set<std::size_t> lengths;
  for (std::size_t n = 0; n < std::min<std::size_t>(size, 100); ++n) lengths.insert(n);
  for (int k = 0; k < 60; ++k) lengths.insert(size * k / 60);
  lengths.erase(size);
  return lengths;
}

// Flip positions: every byte of the first 64 (the header), 64 spread over the body.
std::set<std::size_t> FlipPositions(std::size_t size) {
  std::set<std::size_t> positions;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 64); ++i) positions.insert(i);
  for (int k = 0; k < 64; ++k) positions.insert(size * k / 64);
  return positions;
}

struct Outcome {
  bool decoded;
  std::string problem;  // "" when the outcome is acceptable
};

// Decodes `bytes` as the converter decodes a file's content.
Outcome Decode(const std::string& bytes) {
  RgbImage image;
  std::string reason;
  if (!DecodeImageBytes(AsBytes(bytes), &image, &reason))
    return {false, reason.empty() ? "refused without a reason" : ""};
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
    return {true, "accepted with a size of " + std::to_string(image.width) + " x " +
                      std::to_string(image.height)};
  if (image.pixels.size() != std::size_t(image.width) * image.height * 3)
    return {true, "accepted, but the image is not valid"};
  return {true, ""};
}

TEST(DamagedImages, CutFilesDecodeOrFailCleanly) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.suffix);
    const std::string good = f.make(1);
    StderrCapture printed;
    const Outcome whole = Decode(good);
    ASSERT_TRUE(whole.decoded) << "the undamaged file must decode";
    ASSERT_EQ(whole.problem, "") << "the undamaged file must decode without a problem";
    int refused = 0;
    for (const std::size_t n : CutLengths(good.size())) {
      const Outcome cut = Decode(good.substr(0, n));
      EXPECT_EQ(cut.problem, "") << "cut at " << n << " of " << good.size();
      refused += !cut.decoded;
    }
    // A file cut inside its header can never decode.
    EXPECT_GE(refused, 10);
    EXPECT_EQ(printed.Text(), "");
  }
}

TEST(DamagedImages, FlippedBytesDecodeOrFailCleanly) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.suffix);
    const std::string good = f.make(2);
    StderrCapture printed;
    for (const std::size_t at : FlipPositions(good.size())) {
      for (const unsigned char mask : {0xFF, 0x80, 0x01}) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ mask);
        EXPECT_EQ(Decode(bad).problem, "")
            << "byte " << at << " of " << good.size() << " xor " << int(mask);
      }
    }
    EXPECT_EQ(printed.Text(), "");
  }
}

TEST(DamagedImages, RandomDamageDecodesOrFailsCleanly) {
  // A few bytes overwritten at random, and sometimes the file cut too, with a
  // fixed seed; also the other formats the decoders recognise by content.
  const FormatCase more[] = {
      {".pcx", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_PCX, seed); }},
      {".pnm", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_PNM, seed); }},
      {".ico", [](int seed) { return ToolkitFile(wxBITMAP_TYPE_ICO, seed); }}};
  std::vector<FormatCase> formats(std::begin(kFormats), std::end(kFormats));
  formats.insert(formats.end(), std::begin(more), std::end(more));
  std::mt19937 random(20240601);
  for (const FormatCase& f : formats) {
    SCOPED_TRACE(f.suffix);
    const std::string good = f.make(4);
    for (int k = 0; k < 500; ++k) {
      std::string bad = good;
      for (unsigned n = 1 + random() % 4; n > 0; --n)
        bad[random() % bad.size()] = static_cast<char>(random());
      if (random() % 3 == 0) bad.resize(random() % bad.size());
      ASSERT_EQ(Decode(bad).problem, "") << "case " << k;
    }
  }
}

// A progressive JPEG whose last scan comes `count` times.
std::string ManyScans(int count) {
  const std::string file = Jpeg(JpegFlavour::kProgressive, 3);
  const std::size_t last = file.rfind("\xFF\xDA"), end = file.size() - 2;  // EOI
  std::string many = file.substr(0, last);
  for (int i = 0; i < count; ++i) many += file.substr(last, end - last);
  return many + file.substr(end);
}

TEST(DamagedImages, FilesThatCrashedTheToolkitsDecodersAreRefused) {
  InitToolkitOnce();
  // The GIF written here: a 13-byte screen, a 768-byte colour table, then the
  // image descriptor at 781 whose LZW code size is byte 791.
  const std::string gif = EncodeGif(DrawFrame(kWidth, kHeight, 5));
  ASSERT_EQ(gif[781], '\x2C');
  ASSERT_EQ(gif[791], '\x08');
  std::string bigCodes = gif;
  bigCodes[791] = 100;  // the decoder wrote past its code table
  std::string badCode = gif;
  badCode[792 + 1] = '\xFF';  // the first codes after the clear: not literals
  badCode[792 + 2] = '\xFF';
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"GIF with an LZW code size of 100", bigCodes, "LZW code size of 100"},
      {"GIF with a code that names no entry", badCode, "its LZW data holds the code"},
      {"GIF whose LZW data ends early", gif.substr(0, gif.size() / 2), "its LZW data ends after"},
      {"PNM with a maximum value of 0", "P6\n4 4\n0\n" + std::string(48, '\x7F'),
       "maximum value of 0"},
      {"PNM without its sizes", "P6\n#\n" + std::string(48, 'x'), "does not give a width"},
  };
  // PCX: a 40-pixel-wide 8-bit picture whose header says its rows are 8 bytes.
  std::string pcx(128, '\0');
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  pcx[8] = 39, pcx[10] = 29, pcx[65] = 1, pcx[66] = 8;
  pcx += std::string(2000, '\x01');
  const std::string xpmHead =
      "/* XPM */\nstatic const char *x[] = {\n\"2 1 1 1\",\n\". c #000000\",\n";
  const Case more[] = {
      {"PCX whose rows are shorter than its width", pcx, "rows are 8 bytes long"},
      {"XPM whose comment does not end", "/* XPM */\n/* no end " + xpmHead.substr(10),
       "does not end"},
      {"XPM whose last string does not end", xpmHead + "\"..", "does not end"},
      {"GIF cut before its LZW code size", gif.substr(0, 791), ""},
      // Each scan costs a pass over the picture; libjpeg would read them all.
      {"progressive JPEG with 600 scans", ManyScans(600), "more than 500 scans"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    RgbImage image;
    std::string reason;
    EXPECT_FALSE(DecodeImageBytes(AsBytes(c.bytes), &image, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

TEST(DamagedImages, AnAnimatedGifIsDecodedAsItsFirstImageAlone) {
  // The toolkit's decoder decodes every image of an animation before it
  // gives the first: the later ones, a bomb here, must never reach it.
  InitToolkitOnce();
  const std::string single = EncodeGif(DrawFrame(kWidth, kHeight, 6));
  ASSERT_EQ(single.back(), '\x3B');  // the trailer
  // A second image of 60000 x 60000 pixels in 3 bytes of LZW data.
  const std::string bomb = ExpectedBytes("2C 00 00 00 00 60 EA 60 EA 00  08 03 00 01 02 00");
  const std::string animated = single.substr(0, single.size() - 1) + bomb + "\x3B";
  RgbImage first, alone;
  std::string reason;
  ASSERT_TRUE(DecodeImageBytes(AsBytes(single), &alone, &reason)) << reason;
  ASSERT_TRUE(DecodeImageBytes(AsBytes(animated), &first, &reason)) << reason;
  EXPECT_EQ(first.width, kWidth);
  EXPECT_EQ(first.height, kHeight);
  EXPECT_TRUE(first.pixels == alone.pixels);
  // What a decode claims of the budget is the first image's.
  EXPECT_EQ(DecodeBytesNeeded(AsBytes(animated), 1, 1), DecodeBytesNeeded(AsBytes(single), 1, 1));
}

TEST(DamagedImages, ValidFilesTheToolkitMishandlesDecodeCleanly) {
  // Files that are well formed, where the toolkit's XPM reader copied between
  // overlapping ranges (a row longer than the text before it: a wide picture
  // of few colours) or stepped past the end (a file ending in a quote).
  InitToolkitOnce();
  ScopedTempDir dir;
  wxImage wide(300, 10);
  wide.Clear(0);
  wide.SetRGB(0, 0, 255, 255, 255);
  ASSERT_TRUE(wide.SaveFile(wxString::FromUTF8(dir / "wide.xpm"), wxBITMAP_TYPE_XPM));
  std::string endsInQuote = ReadFile(dir / "wide.xpm");
  endsInQuote.resize(endsInQuote.rfind('"') + 1);
  WriteFile(dir / "quote.xpm", endsInQuote);
  for (const char* name : {"wide.xpm", "quote.xpm"}) {
    SCOPED_TRACE(name);
    RgbImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImageFile(dir / name, &image, &reason)) << reason;
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 10);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[(10 * 300 - 1) * 3], 0);
  }
}

TEST(DamagedImages, AConversionWithADamagedFileFailsNamingItOrWritesAWholeMovie) {
  for (const FormatCase& f : kFormats) {
    // Cut in half, and the first bytes of the body overwritten.
    for (const bool cut : {true, false}) {
      SCOPED_TRACE(std::string(f.suffix) + (cut ? " cut" : " overwritten"));
      FaultSandbox box;
      std::string good;
      for (int i = 0; i < 3; ++i) {
        good = f.make(i);
        WriteFile(box / ("f" + std::to_string(i) + f.suffix), good);
      }
      const std::string damaged = box / (std::string("f1") + f.suffix);
      std::string bad = good;
      if (cut)
        bad.resize(good.size() / 2);
      else
        for (std::size_t i = 20; i < 60 && i < bad.size(); ++i) bad[i] = '\xA5';
      WriteFile(damaged, bad);
      WriteFile(box / "output.mov", "old");
      const ProcessResult run =
          RunOvixProcess(OvixLaunch({box.images(), "3"}, box.images(), box.Env()));
      EXPECT_EQ(CrashReport(run), "");
      if (run.status == 0) {
        EXPECT_EQ(MovieProblem(box / "output.mov", 3), "");
      } else {
        EXPECT_CLEAN_FAILURE(run, damaged);
        EXPECT_EQ(ReadFile(box / "output.mov"), "old");
      }
      EXPECT_NOTHING_LEFT(box);
    }
  }
}

TEST(DamagedImages, ABombInTheDirectoryIsRefusedBeforeItsPixelsAreAllocated) {
  for (const Format f : {Format::kPng, Format::kGif}) {
    SCOPED_TRACE(Suffix(f));
    FaultSandbox box;
    box.WriteFrames(4);
    std::remove((box / "f001.png").c_str());
    const std::string bomb = box / (std::string("f001") + Suffix(f));
    WriteFile(bomb, DeclaringFile(f, 60000, 60000, 2000));
    WriteFile(box / "output.mov", "old");
    ProcessLaunch launch = OvixLaunch({box.images(), "2"}, box.images(), box.Env());
#if !defined(__SANITIZE_ADDRESS__)
    // 60000 x 60000 RGB is 10.8 GB; the run must not even try.
    launch.addressSpaceLimit = 2ull << 30;
#endif
    const ProcessResult run = RunOvixProcess(launch);
    EXPECT_CLEAN_FAILURE(run, bomb);
    EXPECT_NE(run.err.find("decompression bomb"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(box / "output.mov"), "old");
    EXPECT_NOTHING_LEFT(box);
  }
}

}  // namespace
}  // namespace ovix::test
