/*
 * Compresses pictures in memory with libjpeg, one flavour at a time. The pixels are first laid out
 * as the samples that the flavour's input colour space needs, then a single encoding routine sets
 * the options, writes the rows and copies the result into a string. The blank picture skips the
 * layout step and supplies its own grey samples.
 */
#include "support/jpeg_fixtures.h"

#include <cstdlib>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including them
#include <jpeglib.h>
// clang-format on

namespace ovix::test {

namespace {

// The samples of one flavour: the components and colour space the encoder is given.
struct Samples {
  std::vector<JSAMPLE> data;
  int components;
  J_COLOR_SPACE space;
};

// The weights 3, 6 and 1 add up to 10, so grey stays within 0 to 255: (200, 100, 50) gives 1250 /
// 10 = 125. YCCK gets the same CMYK samples as CMYK, because the library converts them while
// encoding.
Samples SamplesOf(const RgbImage& image, JpegFlavour flavour) {
  const int w = image.width, h = image.height;
  const unsigned char* rgb = image.pixels.data();
  Samples s;
  if (flavour == JpegFlavour::kGrey) {
    s.components = 1;
    s.space = JCS_GRAYSCALE;
    for (int i = 0; i < w * h; ++i)
      s.data.push_back(
          static_cast<JSAMPLE>((rgb[3 * i] * 3 + rgb[3 * i + 1] * 6 + rgb[3 * i + 2]) / 10));
  } else if (flavour == JpegFlavour::kCmyk || flavour == JpegFlavour::kYcck) {
    s.components = 4;
    s.space = JCS_CMYK;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = rgb + 3 * (y * w + x);
        s.data.insert(s.data.end(),
                      {p[0], p[1], p[2], static_cast<JSAMPLE>(x < w / 2 ? 160 : 255)});
      }
  } else {
    s.components = 3;
    s.space = JCS_RGB;
    s.data.assign(rgb, rgb + 3 * w * h);
  }
  return s;
}

// Takes the samples by value because libjpeg wants pointers to non-const rows.
std::string Encode(unsigned width, unsigned height, Samples samples, JpegFlavour flavour,
                   int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = samples.components;
  info.in_color_space = samples.space;
  // The defaults depend on the input colour space, so that is set before; they also overwrite the
  // coding options, so the flavour's changes come after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  switch (flavour) {
    case JpegFlavour::kFullChroma:
      // The default luma factors are 2 x 2 against 1 x 1 for chroma; making them equal keeps
      // chroma at full resolution.
      info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
      break;
    case JpegFlavour::kProgressive:
      jpeg_simple_progression(&info);
      break;
    case JpegFlavour::kArithmetic:
      info.arith_code = TRUE;
      break;
    case JpegFlavour::kYcck:
      jpeg_set_colorspace(&info, JCS_YCCK);
      break;
    default:
      break;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(samples.components);
  while (info.next_scanline < height) {
    JSAMPROW row = samples.data.data() + stride * info.next_scanline;
    // This call advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The library allocated the buffer and leaves it to the caller, so it is copied before being
  // freed; its final size is known only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  if (flavour == JpegFlavour::kStrayBytes)
    bytes.insert(2 + 18, "\x12\x34");  // SOI, then the 18-byte JFIF APP0 segment
  return bytes;
}

}  // namespace

const char* FlavourName(JpegFlavour flavour) {
  switch (flavour) {
    case JpegFlavour::kBaseline:
      return "baseline";
    case JpegFlavour::kFullChroma:
      return "4:4:4";
    case JpegFlavour::kGrey:
      return "grey";
    case JpegFlavour::kProgressive:
      return "progressive";
    case JpegFlavour::kArithmetic:
      return "arithmetic";
    case JpegFlavour::kCmyk:
      return "CMYK";
    case JpegFlavour::kYcck:
      return "YCCK";
    case JpegFlavour::kStrayBytes:
      return "stray-bytes";
  }
  return "";
}

std::string JpegFixture(const RgbImage& image, JpegFlavour flavour, int quality) {
  return Encode(static_cast<unsigned>(image.width), static_cast<unsigned>(image.height),
                SamplesOf(image, flavour), flavour, quality);
}

std::string BlankArithmeticJpeg(unsigned width, unsigned height) {
  // The samples take one byte per pixel while encoding, however small the file gets; moving them
  // avoids a second copy.
  Samples grey{std::vector<JSAMPLE>(std::size_t{width} * height, 128), 1, JCS_GRAYSCALE};
  return Encode(width, height, std::move(grey), JpegFlavour::kArithmetic, 75);
}

}  // namespace ovix::test
