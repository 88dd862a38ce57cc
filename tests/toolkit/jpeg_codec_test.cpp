// Frames are encoded and JPEG files decoded through libjpeg's own API rather
// than the toolkit's JPEG handler. That is only right while the bytes and the
// pixels are the ones the toolkit's handler gives, whatever the environment
// says, and while the library prints nothing.

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/stderr_capture.h"
#include "support/test_frames.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

// Photographic content: smooth shading, fine texture and a little noise, so
// that every part of the encoder (DCT, quantisation, Huffman) has work to do.
wxImage ShadedImage(int width, int height, unsigned seed) {
  wxImage image(width, height);
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 7) - 3;
      const int shade = 40 + 150 * x / width + 50 * y / height;
      const int texture = ((x / 3 + y / 2) % 5) * 6;
      auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); };
      image.SetRGB(x, y, clamp(shade + texture + noise), clamp(shade / 2 + noise * 2),
                   clamp(220 - shade / 3 + texture - noise));
    }
  return image;
}

std::string Encoded(const RgbImage& image) {
  Bytes ours;
  std::string err;
  EXPECT_TRUE(EncodeJpeg(image, kFrameJpegQuality, &ours, &err)) << err;
  return std::string(ours.begin(), ours.end());
}

// Sets each of `settings` for the life of the result.
std::vector<std::unique_ptr<ScopedEnv>> SetAll(
    const std::vector<std::pair<const char*, const char*>>& settings) {
  std::vector<std::unique_ptr<ScopedEnv>> set;
  for (const auto& [name, value] : settings) {
    EXPECT_EQ(std::getenv(name), nullptr) << name << " is set already";
    set.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  return set;
}

struct Size {
  int width, height;
};

// Odd sizes leave partial 16 x 16 blocks at the right and bottom edges.
const Size kSizes[] = {{64, 48}, {33, 17}, {1, 1}, {320, 240}, {257, 131}};

TEST(JpegCodec, EncodingEqualsTheToolkitsHandlerAtQuality85) {
  InitToolkitOnce();
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    wxImage image = ShadedImage(size.width, size.height, static_cast<unsigned>(size.width));
    image.SetOption(wxIMAGE_OPTION_QUALITY, kFrameJpegQuality);
    const std::string ours = Encoded(ToRgbImage(image));
    const std::string theirs = SavedBytes(image, wxBITMAP_TYPE_JPEG);
    ASSERT_GT(theirs.size(), 100u);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
    // SOI, then a JFIF 1.01 APP0 with the library's default density: 1:1, no unit.
    ASSERT_GT(ours.size(), 20u);
    EXPECT_EQ(
        ours.substr(0, 20),
        std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20));
  }
}

TEST(JpegCodec, AFrameWithAlphaEncodesAsTheToolkitEncodesItsColours) {
  // The toolkit's JPEG handler ignores alpha; a frame decoded from a file
  // with alpha keeps the colours under it.
  InitToolkitOnce();
  wxImage image = ShadedImage(48, 40, 7);
  image.SetOption(wxIMAGE_OPTION_QUALITY, kFrameJpegQuality);
  const std::string opaque = SavedBytes(image, wxBITMAP_TYPE_JPEG);
  image.InitAlpha();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) image.SetAlpha(x, y, static_cast<unsigned char>(x * 5));
  RgbImage decoded;
  std::string reason;
  ASSERT_TRUE(DecodeImageBytes(AsBytes(SavedBytes(image, wxBITMAP_TYPE_PNG)), &decoded, &reason))
      << reason;
  EXPECT_TRUE(Encoded(decoded) == opaque);
}

TEST(JpegCodec, NoEnvironmentVariableChangesTheBytes) {
  InitToolkitOnce();
  wxImage image = ShadedImage(257, 131, 5);
  image.SetOption(wxIMAGE_OPTION_QUALITY, kFrameJpegQuality);
  const RgbImage pixels = ToRgbImage(image);
  const std::string plain = Encoded(pixels);
  const std::string progressive = JpegFixture(image, JpegFlavour::kProgressive);
  const auto turboJpeg = [&] {
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(
        tjCompress2(encoder, image.GetData(), image.GetWidth(), 0, image.GetHeight(), TJPF_RGB,
                    &jpeg, &size, TJSAMP_420, kFrameJpegQuality, TJFLAG_ACCURATEDCT),
        0);
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
  };
  ASSERT_TRUE(turboJpeg() == plain);
  // Each of TurboJPEG's settings alone.
  using Setting = std::pair<const char*, const char*>;
  const std::vector<Setting> settings = {
      {"TJ_ARITHMETIC", "1"}, {"TJ_OPTIMIZE", "1"}, {"TJ_PROGRESSIVE", "1"}, {"TJ_RESTART", "1"}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(std::string(setting.first) + "=" + setting.second);
    const auto set = SetAll({setting});
    // The variable does reach the library: TurboJPEG's output changes.
    EXPECT_FALSE(turboJpeg() == plain);
    EXPECT_TRUE(Encoded(pixels) == plain);
  }
  // All at once, and libjpeg's own memory setting.
  std::vector<Setting> all = settings;
  all.push_back({"JPEGMEM", "1"});
  const auto allSet = SetAll(all);
  EXPECT_TRUE(Encoded(pixels) == plain);
  // libjpeg would keep a progressive picture's coefficients in 1000 bytes.
  RgbImage decoded;
  std::string reason;
  EXPECT_TRUE(DecodeImageBytes(AsBytes(progressive), &decoded, &reason)) << reason;
}

// The largest difference of any channel of any pixel.
int WorstDifference(const wxImage& a, const wxImage& b) {
  const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3;
  int worst = 0;
  for (std::size_t i = 0; i < n; ++i)
    worst = std::max(worst, std::abs(int(a.GetData()[i]) - int(b.GetData()[i])));
  return worst;
}

TEST(JpegCodec, DecodingEqualsTheToolkitsHandlerForEveryKindOfJpeg) {
  // Every colour space and coding the toolkit's handler reads, at several
  // qualities and sizes; pixel for pixel the toolkit's result.
  InitToolkitOnce();
  struct Input {
    JpegFlavour flavour;
    int quality;
    Size size;
  };
  std::vector<Input> inputs = {{JpegFlavour::kBaseline, 95, {64, 48}},
                               {JpegFlavour::kBaseline, 60, {33, 17}},
                               {JpegFlavour::kBaseline, 90, {320, 240}}};
  for (const JpegFlavour flavour : kJpegFlavours) inputs.push_back({flavour, 92, {75, 50}});
  for (const Input& input : inputs) {
    SCOPED_TRACE(std::string(FlavourName(input.flavour)) + " at " + std::to_string(input.quality));
    const wxImage source = ShadedImage(input.size.width, input.size.height, 3);
    const std::string file = JpegFixture(source, input.flavour, input.quality);
    wxImage theirs;
    wxMemoryInputStream stream(file.data(), file.size());
    StderrCapture toolkitPrinted;
    ASSERT_TRUE(theirs.LoadFile(stream, wxBITMAP_TYPE_JPEG));
    // The toolkit's handler prints libjpeg's warnings: the stray bytes are there.
    const std::string toolkitText = toolkitPrinted.Text();
    if (input.flavour == JpegFlavour::kStrayBytes) {
      EXPECT_NE(toolkitText.find("2 extraneous bytes"), std::string::npos) << toolkitText;
    }

    StderrCapture printed;
    RgbImage decoded;
    std::string reason;
    ASSERT_TRUE(DecodeImageBytes(AsBytes(file), &decoded, &reason)) << reason;
    EXPECT_EQ(printed.Text(), "");
    ASSERT_EQ(decoded.width, input.size.width);
    ASSERT_EQ(decoded.height, input.size.height);
    const wxImage ours = ToWxImage(decoded);
    EXPECT_EQ(WorstDifference(ours, theirs), 0);
    // And it is the picture that was saved, within JPEG loss. CMYK and YCCK
    // hold K = 160 on the left half, which darkens it to 160/255.
    wxImage expected = source.Copy();
    if (input.flavour == JpegFlavour::kCmyk || input.flavour == JpegFlavour::kYcck)
      for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth() / 2; ++x)
          expected.SetRGB(x, y, expected.GetRed(x, y) * 160 / 255,
                          expected.GetGreen(x, y) * 160 / 255, expected.GetBlue(x, y) * 160 / 255);
    if (input.flavour == JpegFlavour::kGrey) expected = expected.ConvertToGreyscale(0.3, 0.6, 0.1);
    EXPECT_LT(MeanDifference(ours, expected), input.quality >= 90 ? 6.0 : 10.0);
  }
}

TEST(JpegCodec, DataThatEndEarlyAreRefusedInEveryCoding) {
  // The toolkit would show the rest of the picture grey.
  InitToolkitOnce();
  const wxImage source = ShadedImage(96, 64, 4);
  for (const JpegFlavour flavour : kJpegFlavours) {
    SCOPED_TRACE(FlavourName(flavour));
    const std::string whole = JpegFixture(source, flavour);
    const std::string cut = whole.substr(0, whole.size() * 3 / 4);
    StderrCapture printed;
    RgbImage image;
    std::string reason;
    EXPECT_FALSE(DecodeImageBytes(AsBytes(cut), &image, &reason));
    EXPECT_EQ(reason, "Premature end of JPEG file");
    // The same cut with an end-of-image marker after it. Arithmetic-coded data
    // give no warning there: the decoder cannot tell the cut from the end.
    if (flavour != JpegFlavour::kArithmetic) {
      EXPECT_FALSE(DecodeImageBytes(AsBytes(cut + "\xFF\xD9"), &image, &reason));
      EXPECT_EQ(reason, "Corrupt JPEG data: premature end of data segment");
    }
    EXPECT_EQ(printed.Text(), "");
  }
}

}  // namespace
}  // namespace ovix::test
