// The frames are encoded and JPEG inputs decoded with libjpeg-turbo's own API
// instead of the toolkit's JPEG handler. That is only right while the bytes
// and pixels are the ones the toolkit would have produced.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <turbojpeg.h>

#include <wx/mstream.h>

#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "support/fixtures.h"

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

std::string ToolkitJpeg(const wxImage& image) {
  wxMemoryOutputStream stream;
  EXPECT_TRUE(image.SaveFile(stream, wxBITMAP_TYPE_JPEG));
  std::string bytes(stream.GetLength(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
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
    Bytes ours;
    std::string err;
    ASSERT_TRUE(EncodeJpeg(image, &ours, &err)) << err;
    const std::string theirs = ToolkitJpeg(image);
    ASSERT_GT(theirs.size(), 100u);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(std::string(ours.begin(), ours.end()) == theirs);
    // JFIF header with the library's default density: 1:1, no unit.
    ASSERT_GT(ours.size(), 20u);
    EXPECT_EQ(std::string(ours.begin() + 6, ours.begin() + 11), std::string("JFIF\0", 5));
    EXPECT_EQ(ours[13], 0);  // density unit
    EXPECT_EQ(ours[14], 0);
    EXPECT_EQ(ours[15], 1);  // X density 1
  }
}

TEST(JpegCodec, EncodingIgnoresAlphaAsTheToolkitDoes) {
  InitToolkitOnce();
  wxImage image = ShadedImage(48, 40, 7);
  image.SetOption(wxIMAGE_OPTION_QUALITY, kFrameJpegQuality);
  const std::string opaque = ToolkitJpeg(image);
  image.InitAlpha();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) image.SetAlpha(x, y, static_cast<unsigned char>(x * 5));
  Bytes ours;
  std::string err;
  ASSERT_TRUE(EncodeJpeg(image, &ours, &err)) << err;
  EXPECT_TRUE(std::string(ours.begin(), ours.end()) == opaque);
}

TEST(JpegCodec, DecodingMatchesTheToolkitsHandler) {
  InitToolkitOnce();
  ScopedTempDir dir;
  // Inputs as cameras and editors write them: several qualities and sizes,
  // chroma at half resolution (4:2:0, as the toolkit writes) and at full
  // resolution (4:4:4, written here with TurboJPEG).
  struct Input {
    const char* name;
    int quality;
    Size size;
    bool fullChroma;
  };
  const Input inputs[] = {{"q95.jpg", 95, {64, 48}, false},
                          {"q60.jpg", 60, {33, 17}, false},
                          {"q90.jpg", 90, {320, 240}, false},
                          {"q92-444.jpg", 92, {75, 50}, true}};
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    wxImage source = ShadedImage(input.size.width, input.size.height, 3);
    source.SetOption(wxIMAGE_OPTION_QUALITY, input.quality);
    const std::string path = dir / input.name;
    if (input.fullChroma) {
      tjhandle encoder = tjInitCompress();
      unsigned char* jpeg = nullptr;
      unsigned long size = 0;
      ASSERT_EQ(tjCompress2(encoder, source.GetData(), input.size.width, 0, input.size.height,
                            TJPF_RGB, &jpeg, &size, TJSAMP_444, input.quality, TJFLAG_ACCURATEDCT),
                0);
      WriteFile(path, std::string(reinterpret_cast<const char*>(jpeg), size));
      tjFree(jpeg);
      tjDestroy(encoder);
    } else {
      ASSERT_TRUE(source.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG));
    }

    wxImage ours;
    std::string reason;
    ASSERT_TRUE(DecodeImageFile(path, &ours, &reason)) << reason;
    wxImage theirs;
    ASSERT_TRUE(theirs.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG));
    ASSERT_EQ(ours.GetWidth(), theirs.GetWidth());
    ASSERT_EQ(ours.GetHeight(), theirs.GetHeight());
    const std::size_t n = static_cast<std::size_t>(ours.GetWidth()) * ours.GetHeight() * 3;
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i)
      worst = std::max(worst, std::abs(int(ours.GetData()[i]) - int(theirs.GetData()[i])));
    EXPECT_LE(worst, 1);
    // And both are the picture that was saved, within JPEG loss.
    EXPECT_LT(MeanDifference(ours, source), input.quality >= 90 ? 6.0 : 10.0);
  }
}

}  // namespace
}  // namespace ovix::test
