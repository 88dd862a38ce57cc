#include "movie/color_table.h"

namespace ovix {

namespace {

constexpr Color kOpaque = 0xFF000000u;

Color Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return kOpaque | r << 16 | g << 8 | b;
}

// Apple's default tables: black and white; four greys; the sixteen colours
// of the classic Mac OS; and its 256: a cube of six levels a channel
// (white first, black left out), ten levels each of red, green, blue and
// grey, then black.
std::vector<Color> DefaultTable(int bits) {
  switch (bits) {
    case 1:
      return {Rgb(0xFF, 0xFF, 0xFF), Rgb(0, 0, 0)};
    case 2:
      return {Rgb(0xFF, 0xFF, 0xFF), Rgb(0xAC, 0xAC, 0xAC), Rgb(0x55, 0x55, 0x55), Rgb(0, 0, 0)};
    case 4:
      return {Rgb(0xFF, 0xFF, 0xFF), Rgb(0xFC, 0xF3, 0x05), Rgb(0xFF, 0x64, 0x02),
              Rgb(0xDD, 0x08, 0x06), Rgb(0xF2, 0x08, 0x84), Rgb(0x46, 0x00, 0xA5),
              Rgb(0x00, 0x00, 0xD4), Rgb(0x02, 0xAB, 0xEA), Rgb(0x1F, 0xB7, 0x14),
              Rgb(0x00, 0x64, 0x11), Rgb(0x56, 0x2C, 0x05), Rgb(0x90, 0x71, 0x3A),
              Rgb(0xC0, 0xC0, 0xC0), Rgb(0x80, 0x80, 0x80), Rgb(0x40, 0x40, 0x40),
              Rgb(0x00, 0x00, 0x00)};
    default: {
      std::vector<Color> table;
      for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t g = 0; g < 6; ++g)
          for (std::uint32_t b = 0; b < 6; ++b)
            if (r + g + b < 15)
              table.push_back(Rgb(0xFF - 0x33 * r, 0xFF - 0x33 * g, 0xFF - 0x33 * b));
      const std::uint32_t ramp[] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
      for (std::uint32_t v : ramp) table.push_back(Rgb(v, 0, 0));
      for (std::uint32_t v : ramp) table.push_back(Rgb(0, v, 0));
      for (std::uint32_t v : ramp) table.push_back(Rgb(0, 0, v));
      for (std::uint32_t v : ramp) table.push_back(Rgb(v, v, v));
      table.push_back(Rgb(0, 0, 0));
      return table;
    }
  }
}

// White to black in 2^bits steps, each 256 / (2^bits - 1) darker than the
// one before (the last reaching 0).
std::vector<Color> GreyRamp(int bits) {
  const int count = 1 << bits;
  const int step = 256 / (count - 1);
  std::vector<Color> table;
  for (int i = 0, level = 255; i<count; ++i, level = level> step ? level - step : 0) {
    const auto v = static_cast<std::uint32_t>(level);
    table.push_back(Rgb(v, v, v));
  }
  return table;
}

bool IndexedDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

constexpr std::size_t kHeaderSize = 8;  // seed (32), flags (16), size (16)
constexpr std::size_t kEntrySize = 8;   // value, red, green, blue (16 each)

}  // namespace

std::size_t ColorTableSize(std::int16_t colorTableId, ByteReader table) {
  if (colorTableId != 0 || table.remaining() < kHeaderSize) return 0;
  table.Skip(6);
  const std::size_t entries = std::size_t{table.U16()} + 1;  // the size is the last index
  const std::size_t size = kHeaderSize + entries * kEntrySize;
  return size <= table.remaining() + kHeaderSize ? size : 0;
}

std::vector<Color> ColorTable(std::uint16_t depth, std::int16_t colorTableId, ByteReader table) {
  const int bits = depth & 0x1F;
  const bool grey = (depth & 0x20) != 0;
  if (!IndexedDepth(bits) || depth > 40) return {};
  if (grey) return GreyRamp(bits);
  if (colorTableId != 0) return DefaultTable(bits);
  if (ColorTableSize(colorTableId, table) == 0) return {};
  table.Skip(6);
  const std::size_t entries = std::min<std::size_t>(std::size_t{table.U16()} + 1, 256);
  std::vector<Color> colors;
  for (std::size_t i = 0; i < entries; ++i) {
    table.Skip(2);  // the entry's value: its index, counted in order here
    // Each channel has 16 bits, of which the high byte counts.
    const std::uint32_t r = table.U16() >> 8, g = table.U16() >> 8, b = table.U16() >> 8;
    colors.push_back(Rgb(r, g, b));
  }
  return colors;
}

}  // namespace ovix
