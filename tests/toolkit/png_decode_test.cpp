// PNG is decoded by libpng with exactly the pixels of the toolkit's PNG
// handler, which decoded it before, and damaged files get the same verdicts.

#include "frames/png_decode.h"

#include <gtest/gtest.h>
#include <png.h>

#include "frames/toolkit_decode.h"
#include "support/fixtures.h"
#include "support/png_writer.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

// Odd sizes, so that packed rows end inside a byte and the interlace passes
// are uneven.
constexpr unsigned kWidth = 37, kHeight = 23;

// Each row gives name, colour type and bit depth, then interlacing, tRNS and gamma. Trailing
// members left out keep their defaults, so a gamma row has to spell out both flags first. At 37
// pixels a 1-bit row takes 5 bytes with 3 bits unused, and a 4-bit row 18.5 bytes, rounded up to
// 19.
const PngKind kKinds[] = {
    {"palette, 8 bits", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette, 2 bits", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette, 1 bit", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1},
    {"grey, 2 bits", PNG_COLOR_TYPE_GRAY, 2},
    {"grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4},
    {"grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8},
    {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16},
    {"grey with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
    {"grey, 4 bits with tRNS", PNG_COLOR_TYPE_GRAY, 4, false, true},
    {"grey, 16 bits with tRNS", PNG_COLOR_TYPE_GRAY, 16, false, true},
    {"grey + alpha, 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey + alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"RGB, 8 bits", PNG_COLOR_TYPE_RGB, 8},
    {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16},
    {"RGB with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGB, 16 bits with tRNS", PNG_COLOR_TYPE_RGB, 16, false, true},
    {"RGBA, 8 bits", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA, 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"interlaced RGB", PNG_COLOR_TYPE_RGB, 8, true},
    {"interlaced palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"interlaced grey + alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true},
    {"gamma 1/2.2", PNG_COLOR_TYPE_RGB, 8, false, false, 1 / 2.2},
    {"gamma 1.0, grey", PNG_COLOR_TYPE_GRAY, 8, false, false, 1.0},
    {"gamma 1/2.2, palette", PNG_COLOR_TYPE_PALETTE, 8, false, false, 1 / 2.2},
};

Bytes ToBytes(const std::string& file) { return Bytes(file.begin(), file.end()); }

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const RgbImage& a, const RgbImage& b) {
  // Stops at the shorter buffer, so pictures of different sizes can be compared without reading
  // past either end.
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      // Three bytes make a pixel, and the position is counted in rows of a's width: in a picture
      // 37 wide, byte 115 is channel 1 of pixel 38, at (1, 1).
      const std::size_t pixel = i / 3;
      return "at (" + std::to_string(pixel % a.width) + ", " + std::to_string(pixel / a.width) +
             ") channel " + std::to_string(i % 3) + ": " + std::to_string(a.pixels[i]) + " vs " +
             std::to_string(b.pixels[i]);
    }
  }
  // All the bytes both pictures have are equal, so if the buffers differ at all, it is in length.
  return "in size";
}

TEST(PngDecode, GivesTheToolkitsPixelsForEveryKind) {
  InitToolkitOnce();
  for (const PngKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Bytes png = ToBytes(WritePng(kind, kWidth, kHeight));
    RgbImage ours, toolkits;
    std::string why;
    // A failed ASSERT leaves the whole test, so the kinds after this one are not tried.
    ASSERT_TRUE(DecodePng(png, &ours, &why)) << why;
    ASSERT_TRUE(DecodeWithToolkit(png, &toolkits, &why)) << why;
    EXPECT_EQ(ours.width, int(kWidth));
    EXPECT_EQ(ours.height, int(kHeight));
    EXPECT_TRUE(ours.pixels == toolkits.pixels) << FirstDifference(ours, toolkits);
    EXPECT_TRUE(ours.alpha == toolkits.alpha)
        << "alpha of " << ours.alpha.size() << " and " << toolkits.alpha.size() << " pixels";
    // Alpha comes from a tRNS chunk or from the alpha bit of the colour type. For every other kind
    // the decoder must leave the alpha empty rather than fill it with 255.
    const bool transparent = kind.transparency || (kind.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    EXPECT_EQ(!ours.alpha.empty(), transparent) << "the fixtures' alpha is never all opaque";
  }
}

TEST(PngDecode, AnRgbPictureComesOutAsWritten) {
  // The comparison above is worth only as much as the fixtures vary.
  RgbImage written;
  written.width = 5;
  written.height = 3;
  // The 15 pixels all differ and the channels lie 80 apart, so swapped channels or misplaced rows
  // would show. Large sums wrap in the cast: the last one, 14 * 17 + 2 * 80 = 398, is stored as
  // 142.
  for (int i = 0; i < 15; ++i)
    for (int c = 0; c < 3; ++c) written.pixels.push_back(std::uint8_t(i * 17 + c * 80));
  RgbImage decoded;
  std::string why;
  ASSERT_TRUE(DecodePng(ToBytes(EncodePng(written)), &decoded, &why)) << why;
  EXPECT_EQ(decoded.width, 5);
  EXPECT_EQ(decoded.height, 3);
  EXPECT_EQ(decoded.pixels, written.pixels);
}

TEST(PngDecode, RefusesAndAcceptsTheDamagedFilesTheToolkitDoes) {
  InitToolkitOnce();
  const PngKind kind{"RGB with a gamma chunk", PNG_COLOR_TYPE_RGB, 8, false, false, 1 / 2.2};
  const std::vector<std::string> chunks = PngChunks(WritePng(kind, kWidth, kHeight));
  // Gives the index of the first chunk of that type. ASSERT cannot be used in a lambda that
  // returns a value, so a missing chunk is recorded as a failure and index 0 is returned.
  const auto find = [&chunks](const char* type) {
    for (std::size_t i = 0; i < chunks.size(); ++i)
      if (ChunkType(chunks[i]) == type) return i;
    ADD_FAILURE() << "no " << type << " chunk";
    return std::size_t(0);
  };
  const std::size_t idat = find("IDAT"), gama = find("gAMA");
  // Works on a copy, so each case holds one damaged chunk and the rest intact.
  const auto changed = [&chunks](std::size_t index, std::string chunk) {
    std::vector<std::string> copy = chunks;
    copy[index] = std::move(chunk);
    return JoinPngChunks(copy);
  };
  // Counts from 1 at the last byte. A chunk ends in its 4-byte CRC, so 1 hits the CRC and 5 the
  // last byte of the data.
  const auto flipped = [](std::string chunk, std::size_t fromEnd) {
    chunk[chunk.size() - fromEnd] ^= 0x5A;
    return chunk;
  };
  const std::string whole = JoinPngChunks(chunks);
  // IEND has no data and is 12 bytes long: length, type and CRC. Taking off those 12 and half of
  // the IDAT chunk ends the file inside the picture data. A bad CRC is fatal in a critical chunk
  // such as IDAT, while libpng by default only warns about one in an ancillary chunk.
  const struct {
    const char* name;
    std::string file;
    bool accepted;
  } cases[] = {
      {"no IEND", whole.substr(0, whole.size() - 12), false},
      {"cut inside IDAT", whole.substr(0, whole.size() - 12 - chunks[idat].size() / 2), false},
      {"a bad CRC of IDAT", changed(idat, flipped(chunks[idat], 1)), false},
      // The last four bytes of the compressed data are its Adler-32 checksum.
      {"a bad checksum of the compressed data", changed(idat, WithGoodCrc(flipped(chunks[idat], 5))),
       false},
      {"a bad CRC of the ancillary gAMA", changed(gama, flipped(chunks[gama], 1)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = ToBytes(c.file);
    RgbImage ours, toolkits;
    std::string why, toolkitWhy;
    const bool decoded = DecodePng(png, &ours, &why);
    // The toolkit is held to the table as well, so a wrong entry in `accepted` fails here.
    EXPECT_EQ(DecodeWithToolkit(png, &toolkits, &toolkitWhy), c.accepted) << toolkitWhy;
    EXPECT_EQ(decoded, c.accepted) << why;
    if (decoded && c.accepted) {
      EXPECT_TRUE(ours.pixels == toolkits.pixels && ours.alpha == toolkits.alpha);
    } else if (!decoded) {
      const std::string prefix = "the PNG data is damaged: ";
      // Searching backwards from position 0 can match only at the very start, so 0 means that the
      // message begins with the prefix.
      EXPECT_EQ(why.rfind(prefix, 0), 0u) << why;
      EXPECT_GT(why.size(), prefix.size()) << "libpng's words follow";
    }
  }
}

}  // namespace
}  // namespace ovix::test
