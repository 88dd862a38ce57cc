// Decoding the image files: by content, whatever the name says, each format
// back to the picture that was drawn; JPEG at a reduced scale for thumbnails;
// and failures with the decoder's reason alone.

#include "frames/image_decode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/jpeg_fixtures.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

struct FormatCase {
  const char* name;  // the file's name; its suffix need not match its content
  wxBitmapType type;
  double loss;  // mean difference per channel the format may cost
};

const FormatCase kFormats[] = {
    {"a.png", wxBITMAP_TYPE_PNG, 0},
    {"a.bmp", wxBITMAP_TYPE_BMP, 0},
    {"a.tif", wxBITMAP_TYPE_TIFF, 0},
    {"a.tga", wxBITMAP_TYPE_TGA, 0},
    {"a.xpm", wxBITMAP_TYPE_XPM, 0},
    {"a.jpg", wxBITMAP_TYPE_JPEG, 6},
    {"jpeg-inside.png", wxBITMAP_TYPE_JPEG, 6},
    {"png-inside.jpg", wxBITMAP_TYPE_PNG, 0},
    {"bmp-inside.tif", wxBITMAP_TYPE_BMP, 0},
};

TEST(DecodeImageFile, EveryFormatByItsContent) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const wxImage drawn = DrawnImage(kWidth, kHeight, 5);
  for (const FormatCase& c : kFormats) {
    WriteFrame(dir / "drawing", kWidth, kHeight, 5, c.type);
    ASSERT_EQ(rename((dir / "drawing").c_str(), (dir / c.name).c_str()), 0);
    RgbImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImageFile(dir / c.name, &image, &reason)) << c.name << ": " << reason;
    ASSERT_EQ(image.width, kWidth) << c.name;
    ASSERT_EQ(image.height, kHeight) << c.name;
    EXPECT_LE(MeanDifference(image, drawn), c.loss) << c.name;
  }
}

TEST(DecodeImageFile, AnAlphaChannelIsNotInTheWay) {
  InitToolkitOnce();
  ScopedTempDir dir;
  wxImage drawn = DrawnImage(kWidth, kHeight, 9);
  drawn.InitAlpha();
  for (int x = 0; x < kWidth; ++x) drawn.SetAlpha(x, 0, 0);
  ASSERT_TRUE(drawn.SaveFile(wxString::FromUTF8(dir / "alpha.png"), wxBITMAP_TYPE_PNG));
  RgbImage image;
  std::string reason;
  ASSERT_TRUE(DecodeImageFile(dir / "alpha.png", &image, &reason)) << reason;
  EXPECT_EQ(MeanDifference(image, DrawFrame(kWidth, kHeight, 9)), 0.0);
}

struct BrokenCase {
  const char* name;
  void (*make)(const std::string& path);
  const char* reason;  // a part of the reason given
};

const BrokenCase kBroken[] = {
    {"missing.png", [](const std::string&) {}, "No such file or directory"},
    {"empty.png", [](const std::string& p) { WriteFile(p, ""); }, "empty"},
    {"directory.png", [](const std::string& p) { MakeDirs(p); }, "not a regular file"},
    {"text.png", [](const std::string& p) { WriteFile(p, "just some words, no picture"); }, ""},
    {"cut-short.png",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1);
       WriteFile(p, ReadFile(p).substr(0, 60));
     },
     ""},
    {"jpeg-header-only.jpg",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1, wxBITMAP_TYPE_JPEG);
       WriteFile(p, ReadFile(p).substr(0, 20));
     },
     "ends before its frame header"},
    {"jpeg-cut-short.jpg",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1, wxBITMAP_TYPE_JPEG);
       const std::string whole = ReadFile(p);
       WriteFile(p, whole.substr(0, whole.size() - 50));  // inside the scan
     },
     "Premature end"},
    {"fifo.png", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
};

TEST(DecodeImageFile, FailsWithTheDecodersReason) {
  InitToolkitOnce();
  ScopedTempDir dir;
  for (const BrokenCase& c : kBroken) {
    const std::string path = dir / c.name;
    c.make(path);
    RgbImage image;
    std::string reason;
    EXPECT_FALSE(DecodeImageFile(path, &image, &reason)) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name << " fails without a reason";
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
}

TEST(DecodeImageBytes, ReasonsHoldTheDecodersWordsAlone) {
  // No time stamp and no level ("Error: ", "Warning: ") from the log.
  InitToolkitOnce();
  std::string png = SavedBytes(DrawFrame(kWidth, kHeight, 2), wxBITMAP_TYPE_PNG);
  png[12] ^= 0x55;  // the type of the IHDR chunk: "IHDR" becomes "\x1CHDR"
  std::string jpeg = JpegFixture(DrawFrame(kWidth, kHeight, 2), JpegFlavour::kBaseline);
  jpeg.resize(jpeg.size() - 40);
  std::string tiff = SavedBytes(DrawFrame(kWidth, kHeight, 2), wxBITMAP_TYPE_TIFF);
  tiff.resize(tiff.size() / 2);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"PNG", png, "the PNG data is damaged: [1C]HDR: invalid chunk type"},
      // libtiff's words, then the toolkit's TIFF handler's; not the toolkit's
      // closing "Unknown image data format." either.
      {"TIFF", tiff,
       "image: Seek error accessing TIFF directory (in module \"TIFFFetchDirectory\"); "
       "Failed to read directory at offset 3608 (in module \"TIFFReadDirectory\"); "
       "TIFF: Error loading image."},
      {"JPEG", jpeg, "Premature end of JPEG file"},
  };
  const std::regex logDecoration("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|Error: |Warning: ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RgbImage image;
    std::string reason;
    ASSERT_FALSE(DecodeImageBytes(AsBytes(c.bytes), &image, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(std::regex_search(reason, logDecoration)) << reason;
  }
}

TEST(DecodeImageBytesAtLeast, DecodesAJpegAtTheSmallestScaleThatIsLargeEnough) {
  InitToolkitOnce();
  struct Case {
    int width, height;
    unsigned minWidth, minHeight;
    int expectedWidth, expectedHeight;  // at n/8, each side rounded up
    JpegFlavour flavour;
  };
  const Case cases[] = {
      {800, 800, 100, 100, 100, 100, JpegFlavour::kBaseline},  // 1/8
      {800, 600, 100, 100, 200, 150, JpegFlavour::kBaseline},  // 1/8 would be 75 high
      {801, 600, 100, 100, 201, 150, JpegFlavour::kBaseline},  // 1602 / 8 rounded up
      {300, 200, 100, 100, 150, 100, JpegFlavour::kBaseline},  // 4/8: 3/8 is 75 high
      {640, 480, 0, 0, 80, 60, JpegFlavour::kBaseline},        // the smallest there is
      {640, 480, 640, 480, 640, 480, JpegFlavour::kBaseline},  // full size
      {50, 40, 100, 100, 50, 40, JpegFlavour::kBaseline},      // smaller than asked: as it is
      {400, 400, 100, 100, 100, 100, JpegFlavour::kProgressive},
      {400, 400, 100, 100, 100, 100, JpegFlavour::kCmyk},
      {400, 400, 100, 100, 100, 100, JpegFlavour::kArithmetic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " +
                 FlavourName(c.flavour) + " at least " + std::to_string(c.minWidth) + " x " +
                 std::to_string(c.minHeight));
    const std::string file = JpegFixture(DrawFrame(c.width, c.height, 7), c.flavour);
    RgbImage scaled, full;
    std::string reason;
    ASSERT_TRUE(DecodeImageBytesAtLeast(AsBytes(file), c.minWidth, c.minHeight, &scaled, &reason))
        << reason;
    EXPECT_EQ(scaled.width, c.expectedWidth);
    EXPECT_EQ(scaled.height, c.expectedHeight);
    // The same picture as the full one shrunk.
    ASSERT_TRUE(DecodeImageBytes(AsBytes(file), &full, &reason)) << reason;
    const wxImage shrunk =
        ToWxImage(full).Scale(c.expectedWidth, c.expectedHeight, wxIMAGE_QUALITY_BOX_AVERAGE);
    EXPECT_LT(MeanDifference(scaled, shrunk), 4.0);
  }
}

TEST(DecodeImageBytesAtLeast, DecodesOtherFormatsAtFullSize) {
  InitToolkitOnce();
  const wxImage drawn = DrawnImage(300, 200, 3);
  RgbImage image;
  std::string reason;
  ASSERT_TRUE(DecodeImageBytesAtLeast(AsBytes(SavedBytes(drawn, wxBITMAP_TYPE_PNG)), 100, 100,
                                      &image, &reason))
      << reason;
  EXPECT_EQ(MeanDifference(image, drawn), 0.0);
}

TEST(DecodeImageBytes, ASmallFileOfALargeBlankPictureDecodes) {
  // Arithmetic coding codes 3000 x 3000 blank pixels in a few hundred bytes;
  // the decoder reads them in memory bounded by the picture.
  InitToolkitOnce();
  const std::string file = BlankArithmeticJpeg(3000, 3000);
  EXPECT_LT(file.size(), 1000u);
  RgbImage image;
  std::string reason;
  ASSERT_TRUE(DecodeImageBytes(AsBytes(file), &image, &reason)) << reason;
  ASSERT_EQ(image.width, 3000);
  ASSERT_EQ(image.height, 3000);
  for (const auto& [x, y] : {std::pair{0, 0}, {2999, 2999}, {1500, 700}})
    EXPECT_EQ(image.pixels[(std::size_t{3000} * y + x) * 3], 128) << x << ", " << y;
}

}  // namespace
}  // namespace ovix::test
