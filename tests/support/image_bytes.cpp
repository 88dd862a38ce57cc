/*
 * Assembles picture files as byte strings, field by field, from small helpers for each byte order.
 * One path puts any declared width and height in front of filler data without checking that the
 * two agree, another codes real pixels as a GIF, and a third builds a TIFF block and splices it
 * into an existing JPEG. Strings that hold zero bytes are given an explicit length, since a plain
 * literal would end at its first zero.
 */
#include "support/image_bytes.h"


#include <algorithm>

namespace ovix::test {

namespace {

std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Be16 and Le16 keep the low 16 bits only, so a width of 65537 is declared as 1 in formats with
// 16-bit fields.
std::string Be16(std::uint32_t v) { return {char(v >> 8), char(v)}; }
std::string Le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length counts the body alone, while the checksum covers type and body.
std::string PngChunk(const std::string& type, const std::string& body) {
  return Be32(static_cast<std::uint32_t>(body.size())) + type + body + Be32(Crc32(type + body));
}

}  // namespace

const char* Suffix(Format format) {
  switch (format) {
    case Format::kPng:
      return ".png";
    case Format::kGif:
      return ".gif";
    case Format::kBmp:
      return ".bmp";
    case Format::kTga:
      return ".tga";
    case Format::kTiff:
      return ".tif";
    case Format::kXpm:
      return ".xpm";
    case Format::kJpeg:
      return ".jpg";
  }
  return "";
}

std::string DeclaringFile(Format format, std::uint32_t width, std::uint32_t height,
                          std::size_t dataBytes) {
  const std::string data(dataBytes, '\x55');
  switch (format) {
    case Format::kPng:  // signature, IHDR (8-bit RGB), one IDAT, IEND
      return std::string("\x89PNG\r\n\x1a\n", 8) +
             PngChunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x02\0\0\0", 5)) +
             PngChunk("IDAT", data) + PngChunk("IEND", "");
    case Format::kGif: {  // screen with no colour table, one image, data in 255-byte blocks
      std::string gif = "GIF89a" + Le16(width) + Le16(height) + std::string("\0\0\0", 3);
      gif += "\x2C" + Le16(0) + Le16(0) + Le16(width) + Le16(height) + std::string("\0\x08", 2);
      // Well-formed LZW data that draws nothing: clear codes (256, 9 bits wide).
      std::string codes;
      std::uint32_t bits = 0, count = 0;
      while (codes.size() < dataBytes) {
        // Up to 7 bits are left from the previous code, so a 9-bit code adds one or two bytes; the
        // result can end one byte over and is cut to size below.
        bits |= 256u << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) codes += char(bits & 0xFF);
      }
      codes.resize(dataBytes);
      // A block's length is one byte: 600 bytes become blocks of 255, 255 and 90, and the zero
      // after them ends the list.
      for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        gif += char(n) + codes.substr(at, n);
      }
      return gif + std::string("\0\x3B", 2);
    }
    case Format::kBmp:  // 14-byte file header, 40-byte info header, 24-bit, uncompressed
      return "BM" + Le32(static_cast<std::uint32_t>(54 + dataBytes)) + Le32(0) + Le32(54) +
             Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + Le32(0) +
             Le32(static_cast<std::uint32_t>(dataBytes)) + Le32(2835) + Le32(2835) + Le32(0) +
             Le32(0) + data;
    case Format::kTga:  // no id, no colour map, type 2 (true colour), 24 bits
      return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0", 12) + Le16(width) + Le16(height) +
             std::string("\x18\0", 2) + data;
    case Format::kTiff: {  // little-endian, one directory of five entries
      const auto entry = [](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        return Le16(tag) + Le16(type) + Le32(1) + Le32(value);
      };
      // This gives 74; a further entry must raise the 5 here and the count written after the
      // header.
      const std::uint32_t dataAt = 8 + 2 + 5 * 12 + 4;
      return std::string("II*\0", 4) + Le32(8) + Le16(5) + entry(256, 4, width) +
             entry(257, 4, height) + entry(258, 3, 8) + entry(259, 3, 1) + entry(273, 4, dataAt) +
             Le32(0) + data;
    }
    case Format::kXpm:
      return "/* XPM */\nstatic const char *x[] = {\n\"" + std::to_string(width) + " " +
             std::to_string(height) + " 1 1\",\n\". c #000000\",\n\"" + data + "\"};\n";
    case Format::kJpeg:  // SOI, then a baseline frame header with three components
      // The length 17 counts itself (2), the precision (1), height and width (4), the component
      // count (1) and three bytes for each component (9).
      return std::string("\xFF\xD8\xFF\xC0", 4) + Be16(17) + "\x08" + Be16(height) + Be16(width) +
             std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10) + data +
             std::string("\xFF\xD9", 2);
  }
  return "";
}

}  // namespace ovix::test

namespace ovix::test {

std::string EncodeGif(const RgbImage& image) {
  const int w = image.width, h = image.height;
  std::string gif = "GIF89a" + Le16(static_cast<std::uint32_t>(w)) +
                    Le16(static_cast<std::uint32_t>(h)) + std::string("\xF7\0\0", 3);
  for (int i = 0; i < 256; ++i) {  // the colour cube, then black
    // Entry 47 is r 1, g 1, b 5, the colour 51, 51, 255; the pixel loop computes the same index.
    const int r = i < 216 ? i / 36 : 0, g = i < 216 ? i / 6 % 6 : 0, b = i < 216 ? i % 6 : 0;
    gif += char(r * 51);
    gif += char(g * 51);
    gif += char(b * 51);
  }
  gif += "\x2C" + Le16(0) + Le16(0) + Le16(static_cast<std::uint32_t>(w)) +
         Le16(static_cast<std::uint32_t>(h)) + std::string("\0\x08", 2);
  std::string codes;
  std::uint32_t bits = 0, count = 0;
  const auto put = [&](std::uint32_t code) {  // 9 bits, least significant first
    bits |= code << count;
    count += 9;
    while (count >= 8) {
      codes += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  const unsigned char* rgb = image.pixels.data();
  for (long i = 0; i < static_cast<long>(w) * h; ++i) {
    // After a clear, each literal but the first makes the reader add a table entry, from 258 on.
    // 254 literals reach 510, just before codes would grow to 10 bits.
    if (i % 254 == 0) put(256);  // clear
    // Adding 25 rounds to the nearest step of 51: 128 gives 153 / 51 = 3, stored as 153.
    const int r = (rgb[3 * i] + 25) / 51, g = (rgb[3 * i + 1] + 25) / 51,
              b = (rgb[3 * i + 2] + 25) / 51;
    put(static_cast<std::uint32_t>(r * 36 + g * 6 + b));
  }
  put(257);  // end of information
  if (count > 0) codes += char(bits & 0xFF);
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
    gif += char(n) + codes.substr(at, n);
  }
  return gif + std::string("\0\x3B", 2);
}

std::string TiffU16(unsigned v, bool big) {
  const char high = static_cast<char>(v >> 8 & 0xFF), low = static_cast<char>(v & 0xFF);
  return big ? std::string{high, low} : std::string{low, high};
}

std::string TiffU32(unsigned v, bool big) {
  return big ? TiffU16(v >> 16, true) + TiffU16(v & 0xFFFF, true)
             : TiffU16(v & 0xFFFF, false) + TiffU16(v >> 16, false);
}

std::string ExifOrientationBlock(unsigned value, bool big, unsigned type) {
  // A 16-bit value fills the first two bytes of its four-byte field in both orders, so zeros
  // follow it; one 32-bit write would misplace it in big-endian.
  return std::string(big ? "MM" : "II") + TiffU16(42, big) + TiffU32(8, big) + TiffU16(1, big) +
         TiffU16(0x0112, big) + TiffU16(type, big) + TiffU32(1, big) + TiffU16(value, big) +
         TiffU16(0, big) + TiffU32(0, big);
}

std::string WithExif(const std::string& jpeg, const std::string& tiff) {
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The length counts its own two bytes but not the marker, and is big-endian whatever the order
  // inside `tiff`.
  return jpeg.substr(0, 2) + "\xFF\xE1" + TiffU16(static_cast<unsigned>(body.size() + 2), true) +
         body + jpeg.substr(2);
}

}  // namespace ovix::test
