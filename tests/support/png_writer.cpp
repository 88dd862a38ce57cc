/*
 * Writes PNG files through libpng into a string and takes finished files apart into chunks. One
 * writer makes synthetic pixels for a requested colour type, depth and set of optional chunks, the
 * other stores a given picture. A libpng error jumps back to the setjmp point, which frees the
 * structures, records a test failure and returns an empty string. The chunk functions let a caller
 * split a file, change a chunk, renew its checksum and join the parts again.
 */
#include "support/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace ovix::test {

namespace {

// The io pointer is the output string that both writers hand to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
void Flush(png_structp) {}

int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette indices
  }
}

// Sample c of pixel (x, y), at `depth` bits: the whole range, different in
// every row, column and channel.
unsigned Sample(unsigned x, unsigned y, int c, int depth) {
  const unsigned max = (1u << depth) - 1;
  // Unsigned arithmetic wraps by definition, so the same position gives the same sample on each
  // call; WritePng relies on this to find the colour of pixel (0, 0).
  const unsigned spread = x * 2654435761u + y * 40503u + unsigned(c) * 9176u;
  return (spread >> 7) % (max + 1);
}

// libpng's rows for the samples, packed as the depth packs them.
std::vector<std::vector<png_byte>> Rows(const PngKind& kind, unsigned width, unsigned height) {
  const int channels = Channels(kind.colorType);
  std::vector<std::vector<png_byte>> rows(height);
  for (unsigned y = 0; y < height; ++y) {
    std::vector<png_byte>& row = rows[y];
    const std::size_t bits = std::size_t(width) * channels * kind.bitDepth;
    // The zero fill matters below 8 bits, where samples are or-ed into shared bytes; unused bits
    // at the row's end stay zero.
    row.assign((bits + 7) / 8, 0);
    std::size_t bit = 0;
    for (unsigned x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c, bit += kind.bitDepth) {
        const unsigned v = Sample(x, y, c, kind.bitDepth);
        if (kind.bitDepth == 16) {
          // PNG stores 16-bit samples high byte first.
          row[bit / 8] = png_byte(v >> 8);
          row[bit / 8 + 1] = png_byte(v);
        } else if (kind.bitDepth == 8) {
          row[bit / 8] = png_byte(v);
        } else {
          // The first sample takes the highest bits: at depth 4, pixel 0 is shifted by 4 and pixel
          // 1 by 0.
          row[bit / 8] |= png_byte(v << (8 - kind.bitDepth - bit % 8));
        }
      }
    }
  }
  return rows;
}

}  // namespace

std::string WritePng(const PngKind& kind, unsigned width, unsigned height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows = Rows(kind, width, height);
  std::vector<png_bytep> pointers;
  // The pointers refer to buffers in `rows`, which must stay unchanged until the image is written.
  for (auto& row : rows) pointers.push_back(row.data());
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng cannot write " << kind.name;
    return {};
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colorType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte alphas[256];
  const int entries = 1 << kind.bitDepth;
  if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < entries; ++i)
      palette[i] = {png_byte(i * 67 + 13), png_byte(255 - i * 29), png_byte(i * 151 + 90)};
    png_set_PLTE(png, info, palette, entries);
  }
  if (kind.transparency) {
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
      // Alpha wraps at 256: entries 0 to 3 get 0, 97, 194 and 35.
      for (int i = 0; i < entries; ++i) alphas[i] = png_byte(i * 97);
      png_set_tRNS(png, info, alphas, entries, nullptr);
    } else {
      // The colour of pixel (0, 0) is the transparent one.
      png_color_16 colour{};
      const unsigned grey = Sample(0, 0, 0, kind.bitDepth);
      colour.gray = png_uint_16(grey);
      colour.red = png_uint_16(grey);
      colour.green = png_uint_16(Sample(0, 0, 1, kind.bitDepth));
      colour.blue = png_uint_16(Sample(0, 0, 2, kind.bitDepth));
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
  }
  if (kind.gamma != 0) png_set_gAMA(png, info, kind.gamma);
  png_write_info(png, info);
  // The rows remain those of the whole picture; libpng picks the pixels of each pass out of them.
  if (kind.interlaced) png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodePng(const RgbImage& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool alpha = !image.alpha.empty();
  const int channels = alpha ? 4 : 3;
  std::vector<png_byte> samples;
  const std::size_t count = std::size_t(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    samples.insert(samples.end(), image.pixels.begin() + std::ptrdiff_t(3 * i),
                   image.pixels.begin() + std::ptrdiff_t(3 * i + 3));
    // The alpha plane, when present, needs one value per pixel.
    if (alpha) samples.push_back(image.alpha[i]);
  }
  std::vector<png_bytep> rows;
  for (int y = 0; y < image.height; ++y)
    rows.push_back(samples.data() + std::size_t(y) * image.width * channels);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng cannot write the picture";
    return {};
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The first element is the 8-byte signature, not a chunk. Every later one is length, type, data
// and checksum, so a 13-byte IHDR gives 25 bytes. A tail shorter than 12 bytes is dropped, and a
// chunk whose length runs past the end is cut there and ends the loop.
std::vector<std::string> PngChunks(const std::string& png) {
  std::vector<std::string> chunks{png.substr(0, 8)};
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const std::size_t length = std::size_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    chunks.push_back(png.substr(at, length + 12));
    at += length + 12;
  }
  return chunks;
}

// Joins the bytes as they are; lengths and checksums are not recomputed.
std::string JoinPngChunks(const std::vector<std::string>& chunks) {
  std::string png;
  for (const std::string& chunk : chunks) png += chunk;
  return png;
}

// The signature is 8 bytes long too, so it yields its own last four bytes rather than an empty
// string.
std::string ChunkType(const std::string& chunk) { return chunk.size() >= 8 ? chunk.substr(4, 4) : ""; }

std::string WithGoodCrc(std::string chunk) {
  const auto* typeAndData = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  // Leaves out the 4 length bytes and the 4 checksum bytes, so the chunk must have at least 12
  // bytes. The length field is not updated if the data has changed size.
  const uLong crc = crc32(0, typeAndData, uInt(chunk.size() - 8));
  for (int i = 0; i < 4; ++i) chunk[chunk.size() - 4 + i] = char(crc >> (24 - 8 * i));
  return chunk;
}

}  // namespace ovix::test
