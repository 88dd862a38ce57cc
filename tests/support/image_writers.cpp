/*
 * Turns an RGB picture into the bytes of a photo file, choosing an encoder by format. PNG and JPEG
 * go to library-based writers elsewhere, while the others are a header followed by the pixels in
 * the order that format wants.
 */
#include "support/image_writers.h"

#include <cstdint>

#include "support/jpeg_fixtures.h"
#include "support/png_writer.h"

namespace ovix::test {

namespace {

// Least significant byte first; `bytes` may be 4 at most, as a shift by 32 is undefined.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
  return out;
}

// Points into the picture's own storage, three bytes per pixel with no row padding.
const std::uint8_t* Pixel(const RgbImage& image, int x, int y) {
  return image.pixels.data() + 3 * (std::size_t(y) * image.width + x);
}

std::string EncodeBmp(const RgbImage& image) {
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and are stored as 16.
  const std::uint32_t stride = (std::uint32_t(image.width) * 3 + 3) / 4 * 4;
  const std::uint32_t data = stride * std::uint32_t(image.height);
  std::string bmp = "BM" + Le(54 + data, 4) + Le(0, 4) + Le(54, 4);
  bmp += Le(40, 4) + Le(std::uint32_t(image.width), 4) + Le(std::uint32_t(image.height), 4) +
         Le(1, 2) + Le(24, 2) + Le(0, 4) + Le(data, 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) +
         Le(0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = Pixel(image, x, y);
      // BMP stores blue first, as does TGA below.
      row += {char(p[2]), char(p[1]), char(p[0])};
    }
    row.resize(stride, '\0');
    bmp += row;
  }
  return bmp;
}

std::string EncodeTga(const RgbImage& image) {
  // Type 2 (true colour, uncompressed), 24 bits, origin at the top left.
  std::string tga = std::string("\0\0\2", 3) + std::string(9, '\0');
  // The 0x20 flag puts the origin at the top; without it readers would show the rows upside down.
  tga += Le(std::uint32_t(image.width), 2) + Le(std::uint32_t(image.height), 2) + char(24) +
         char(0x20);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = Pixel(image, x, y);
      tga += {char(p[2]), char(p[1]), char(p[0])};
    }
  return tga;
}

std::string EncodePnm(const RgbImage& image) {
  return "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n" +
         std::string(image.pixels.begin(), image.pixels.end());
}

}  // namespace

std::string EncodePhoto(const RgbImage& image, PhotoFormat format) {
  switch (format) {
    case PhotoFormat::kPng: return EncodePng(image);
    case PhotoFormat::kJpeg: return JpegFixture(image, JpegFlavour::kBaseline, 95);
    case PhotoFormat::kBmp: return EncodeBmp(image);
    case PhotoFormat::kTga: return EncodeTga(image);
    case PhotoFormat::kPnm: return EncodePnm(image);
  }
  return {};
}

// Unlike Suffix() for the declared-size files, this gives no dot.
const char* PhotoSuffix(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::kPng: return "png";
    case PhotoFormat::kJpeg: return "jpg";
    case PhotoFormat::kBmp: return "bmp";
    case PhotoFormat::kTga: return "tga";
    case PhotoFormat::kPnm: return "ppm";
  }
  return "";
}

}  // namespace ovix::test
