#include "frames/image_header.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frames/frame_limits.h"
#include "text/four_char_code.h"

namespace ovix {

namespace {

// The best compression ratios the formats' codings allow, as decoded bytes (or
// pixels) per byte of coded data, rounded up with room to spare:
//  - deflate (PNG): a 258-byte match costs at least 2 bits, about 1032:1;
//  - LZW (GIF, 12-bit codes): one code stands for at most 4096 pixels;
//  - sequential Huffman-coded JPEG: every 8 x 8 block of every component
//    costs at least one bit;
//  - run-length codings (BMP RLE with its skips, TGA, PCX, IFF ByteRun1).
constexpr std::uint64_t kDeflateRatio = 1100;
constexpr std::uint64_t kLzwPixelsPerByte = 4096 * 8 / 9;
constexpr std::uint64_t kJpegPixelsPerByte = 64 * 8;
constexpr std::uint64_t kBmpRlePixelsPerByte = 255 * 255 / 4 + 1;
constexpr std::uint64_t kRunLengthPixelsPerByte = 128 * 8;
constexpr std::uint64_t kTiffBytesPerByte = 4096;
constexpr unsigned kMaxLzwCodeSize = 8;
constexpr std::uint8_t kGifTrailer = 0x3B;
constexpr unsigned kMaxIlbmPalettePlanes = 8;
constexpr unsigned kIlbmTrueColourPlanes = 24;
constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::uint64_t kIlbmHeaderBytes = 14;  // the least of a BMHD the toolkit reads
// One picture may take a quarter of physical memory: several are decoded at
// once, and the encoded frames need room too.
constexpr std::uint64_t kMemoryShare = 4;
constexpr std::uint64_t kFallbackMemoryLimit = std::uint64_t{1} << 30;
// The most bytes of file an honest picture takes per pixel: plain PNM of
// 16-bit samples spends up to 18 characters on one, every other coding less.
constexpr std::uint64_t kMostFileBytesPerPixel = 20;
// Room for headers and the odd missing padding byte at the end of the data.
constexpr std::uint64_t kSlackBytes = 1024;

struct View {
  const std::uint8_t* data;
  std::size_t size;

  bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  std::uint32_t Le16(std::size_t at) const { return Has(at, 2) ? data[at] | data[at + 1] << 8 : 0; }
  std::uint32_t Be16(std::size_t at) const { return Has(at, 2) ? data[at] << 8 | data[at + 1] : 0; }
  std::uint32_t Le32(std::size_t at) const {
    return Has(at, 4) ? Le16(at) | static_cast<std::uint32_t>(Le16(at + 2)) << 16 : 0;
  }
  std::uint32_t Be32(std::size_t at) const {
    return Has(at, 4) ? static_cast<std::uint32_t>(Be16(at)) << 16 | Be16(at + 2) : 0;
  }
  bool Starts(std::size_t at, const char* magic) const {
    const std::size_t n = std::strlen(magic);
    return Has(at, n) && std::memcmp(data + at, magic, n) == 0;
  }
};

// What a header says: the largest picture, and whether the data present could
// encode every declared picture.
struct Inspection {
  bool known = false;
  DeclaredSize declared;
  bool plausible = true;
  std::uint64_t dataBytes = 0;    // the coded picture data found, for the message
  std::string damage;             // a header field no decoder may be given, or empty
  std::string unread;             // a format refused whatever it holds, or empty
  std::size_t firstImageEnd = 0;  // a GIF's: the bytes up to its first image's data

  bool SidesFit(std::uint64_t w, std::uint64_t h) const {
    return w <= kMaxFrameSide && h <= kMaxFrameSide;
  }
  // Records one picture; `fits` says whether its data could hold it (only
  // asked for when both sides fit, so its products cannot overflow).
  template <typename Fits>
  void Picture(std::uint64_t w, std::uint64_t h, std::uint64_t data, Fits fits) {
    known = true;
    // Sides come from fields of at most 32 bits, so the products fit.
    if (w * h >= declared.pixels()) declared = {w, h};
    dataBytes += data;
    if (SidesFit(w, h) && !fits()) plausible = false;
  }
};

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

Inspection Png(const View& b) {
  Inspection result;
  if (!b.Starts(0, "\x89PNG\r\n\x1a\n") || !b.Starts(12, "IHDR")) return result;
  const std::uint64_t w = b.Be32(16), h = b.Be32(20);
  const std::uint32_t depth = b.Has(24, 1) ? b.data[24] : 8;
  const std::uint32_t colour = b.Has(25, 1) ? b.data[25] : 6;
  const std::uint32_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // The coded data: every IDAT chunk, as much of each as the file holds.
  std::uint64_t idat = 0;
  for (std::size_t at = 8; b.Has(at, 8);) {
    const std::uint64_t length = b.Be32(at);
    if (b.Starts(at + 4, "IDAT")) idat += std::min<std::uint64_t>(length, b.size - at - 8);
    if (b.Starts(at + 4, "IEND") || length > b.size) break;
    at += 12 + static_cast<std::size_t>(length);
  }
  result.Picture(w, h, idat, [&] {
    // One filter byte per row; the bits of the row rounded up to bytes.
    const std::uint64_t raw = h * (1 + CeilDiv(w * channels * std::max(depth, 1u), 8));
    return raw <= idat * kDeflateRatio + kSlackBytes;
  });
  return result;
}

// Reads the LZW codes of one GIF image from its data sub-blocks at `at`.
class LzwReader {
 public:
  LzwReader(const View& b, std::size_t at) : m_b(b), m_block(at) {}
  // False when the data ends first.
  bool Read(unsigned width, unsigned* code) {
    while (m_count < width) {
      if (m_left == 0) {
        if (!m_b.Has(m_block, 1) || m_b.data[m_block] == 0) return false;
        m_left = m_b.data[m_block];
        m_at = m_block + 1;
        m_block = m_at + m_left;
      }
      if (!m_b.Has(m_at, 1)) return false;
      m_bits |= static_cast<std::uint32_t>(m_b.data[m_at++]) << m_count;
      m_count += 8;
      --m_left;
    }
    *code = m_bits & ((1u << width) - 1);
    m_bits >>= width;
    m_count -= width;
    return true;
  }

 private:
  const View& m_b;
  std::size_t m_block, m_at = 0, m_left = 0;
  std::uint32_t m_bits = 0;
  unsigned m_count = 0;
};

// Checks that the LZW data of a GIF image is well formed and complete: every
// code names a literal or an entry the decoder has made or is making (code ==
// next), the first code after each clear is a literal, and the codes draw
// every one of the image's `pixels` before the data ends. The toolkit's GIF
// decoder follows bad codes into table entries it never wrote and runs past
// the end of short data, and crashes on both. Returns the damage, or "".
std::string LzwDamage(const View& b, std::size_t at, unsigned codeSize, std::uint64_t pixels) {
  const unsigned clear = 1u << codeSize, end = clear + 1;
  unsigned width = codeSize + 1, next = clear + 2, previous = 0;
  bool first = true;
  std::vector<std::uint32_t> length(4097, 1);  // pixels each code stands for
  std::uint64_t drawn = 0;
  LzwReader reader(b, at);
  for (unsigned code; drawn < pixels && reader.Read(width, &code);) {
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == end) break;
    if (first ? code >= clear : code > next)
      return "its LZW data holds the code " + std::to_string(code) + " where at most " +
             std::to_string(first ? clear - 1 : next) + " may stand";
    if (!first && next < 4096) {
      length[next] = length[previous] + 1;
      if (++next == (1u << width) && width < 12) ++width;
    }
    drawn += code < clear ? 1 : length[code];
    previous = code;
    first = false;
  }
  if (drawn < pixels)
    return "its LZW data ends after " + std::to_string(drawn) + " of its " +
           std::to_string(pixels) + " pixels";
  return "";
}

Inspection Gif(const View& b) {
  Inspection result;
  // The toolkit's decoder takes any file that starts so, whatever its version.
  if (!b.Starts(0, "GIF")) return result;
  result.known = true;
  std::size_t at = 13;
  if (b.Has(10, 1) && (b.data[10] & 0x80)) at += 3u << ((b.data[10] & 7) + 1);
  // The toolkit's decoder would decode every image of an animation, though
  // only the first is shown: the file is cut after the first image before it
  // is decoded (PrepareForToolkitDecoder), so only that one is checked.
  while (b.Has(at, 1) && result.firstImageEnd == 0) {
    const std::uint8_t block = b.data[at];
    if (block == kGifTrailer) break;
    std::size_t sub;
    std::uint64_t w = 0, h = 0;
    if (block == 0x21) {
      sub = at + 2;  // extension: label, then data sub-blocks
    } else if (block == 0x2C) {
      if (!b.Has(at, 10)) break;  // cut short: the decoder will say so
      w = b.Le16(at + 5);
      h = b.Le16(at + 7);
      sub = at + 10;
      if (b.data[at + 9] & 0x80) sub += 3u << ((b.data[at + 9] & 7) + 1);
      // The LZW minimum code size: the toolkit's decoder trusts it, and a value
      // over 11 makes it write past its code table.
      if (!b.Has(sub, 1) && result.damage.empty())
        result.damage = "it ends before the data of its first image";
      const unsigned codeSize = b.Has(sub, 1) ? b.data[sub] : 0;
      if (b.Has(sub, 1) && (codeSize < 1 || codeSize > kMaxLzwCodeSize) && result.damage.empty())
        result.damage = "its image data begins with an LZW code size of " +
                        std::to_string(codeSize) + " (GIF allows at most " +
                        std::to_string(kMaxLzwCodeSize) + ")";
      sub += 1;
    } else {
      break;  // not a block: the decoder will say so
    }
    const std::size_t firstSubBlock = sub;
    std::uint64_t coded = 0;
    while (b.Has(sub, 1) && b.data[sub] != 0) {
      coded += std::min<std::uint64_t>(b.data[sub], b.size - sub - 1);
      sub += 1 + static_cast<std::size_t>(b.data[sub]);
    }
    if (block == 0x2C) {
      result.Picture(w, h, coded, [&] { return w * h <= coded * kLzwPixelsPerByte + kSlackBytes; });
      const unsigned codeSize = b.Has(firstSubBlock - 1, 1) ? b.data[firstSubBlock - 1] : 0;
      if (result.damage.empty() && codeSize >= 1 && codeSize <= kMaxLzwCodeSize)
        result.damage = LzwDamage(b, firstSubBlock, codeSize, w * h);
      // Cut only where the image's data end as they should, with a block of
      // length 0; a file cut short stays as it is, for the decoder to refuse.
      if (b.Has(sub, 1)) result.firstImageEnd = sub + 1;
    }
    at = sub + 1;
  }
  return result;
}

// A device-independent bitmap header at `at` (inside a BMP, ICO or CUR file),
// whose pixel data runs from `dataAt` to `end`. `heightScale` is 2 in icons,
// whose height counts the mask too.
void Dib(const View& b, std::size_t at, std::size_t dataAt, std::size_t end, int heightScale,
         Inspection* result) {
  const std::uint32_t headerSize = b.Le32(at);
  std::int64_t w, h;
  std::uint32_t bits, compression = 0;
  if (headerSize == 12) {
    w = b.Le16(at + 4);
    h = b.Le16(at + 6);
    bits = b.Le16(at + 10);
  } else {
    w = static_cast<std::int32_t>(b.Le32(at + 4));
    h = static_cast<std::int32_t>(b.Le32(at + 8));
    bits = b.Le16(at + 14);
    compression = b.Le32(at + 16);
  }
  const std::uint64_t width = static_cast<std::uint64_t>(w < 0 ? -w : w);
  const std::uint64_t height =
      static_cast<std::uint64_t>(h < 0 ? -h : h) / static_cast<unsigned>(heightScale);
  const std::uint64_t data = dataAt < end ? end - dataAt : 0;
  result->Picture(width, height, data, [&] {
    if (compression == 1 || compression == 2)  // RLE8, RLE4
      return width * height <= data * kBmpRlePixelsPerByte + kSlackBytes;
    if (compression != 0 && compression != 3) return true;  // for the decoder to judge
    const std::uint64_t row = CeilDiv(width * std::max(bits, 1u), 32) * 4;
    return row * height <= data + kSlackBytes;
  });
}

Inspection Bmp(const View& b) {
  Inspection result;
  if (!b.Starts(0, "BM") || !b.Has(14, 16)) return result;
  Dib(b, 14, b.Le32(10), b.size, 1, &result);
  return result;
}

Inspection Icon(const View& b) {
  Inspection result;
  const std::uint32_t type = b.Le16(2);
  if (b.Le16(0) != 0 || (type != 1 && type != 2) || b.Le16(4) == 0) return result;
  result.known = true;
  for (std::uint32_t i = 0; i < b.Le16(4) && b.Has(6 + 16 * i, 16); ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::size_t offset = b.Le32(entry + 12);
    const std::size_t length = b.Le32(entry + 8);
    if (!b.Has(offset, 16)) continue;
    const std::size_t end = b.Has(offset, length) ? offset + length : b.size;
    if (b.Starts(offset, "\x89PNG")) {
      const Inspection png = Png(View{b.data + offset, end - offset});
      if (png.known)
        result.Picture(png.declared.width, png.declared.height, png.dataBytes,
                       [&] { return png.plausible; });
    } else {
      Dib(b, offset, offset + b.Le32(offset), end, 2, &result);
    }
  }
  return result;
}

Inspection Tiff(const View& b) {
  Inspection result;
  const bool little = b.Starts(0, "II*");
  if (!little && !b.Starts(0, "MM\0*")) return result;
  const auto u16 = [&](std::size_t at) { return little ? b.Le16(at) : b.Be16(at); };
  const auto u32 = [&](std::size_t at) { return little ? b.Le32(at) : b.Be32(at); };
  const std::size_t ifd = u32(4);
  std::uint64_t w = 0, h = 0, samples = 1, bits = 8, compression = 1;
  for (std::uint32_t i = 0, n = u16(ifd); i < n && b.Has(ifd + 2 + 12 * i, 12); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const std::uint64_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) w = value;
    if (tag == 257) h = value;
    if (tag == 258 && count == 1) bits = value;
    if (tag == 259) compression = value;
    if (tag == 277) samples = value;
  }
  if (w == 0 && h == 0) return result;
  result.Picture(w, h, b.size, [&] {
    const std::uint64_t raw =
        CeilDiv(w * std::min<std::uint64_t>(samples, 16) * std::min<std::uint64_t>(bits, 64), 8) *
        h;
    const std::uint64_t ratio = compression == 1 ? 1 : kTiffBytesPerByte;
    return raw <= b.size * ratio + kSlackBytes;
  });
  return result;
}

// The blanks between the numbers of a PNM or XPM header. A NUL is none: the
// toolkit's readers stop at it.
bool IsHeaderBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and '#' comments, then reads a decimal number.
bool PnmNumber(const View& b, std::size_t* at, std::uint64_t* value) {
  while (b.Has(*at, 1) && (IsHeaderBlank(b.data[*at]) || b.data[*at] == '#')) {
    if (b.data[*at] == '#')
      while (b.Has(*at, 1) && b.data[*at] != '\n') ++*at;
    else
      ++*at;
  }
  if (!b.Has(*at, 1) || b.data[*at] < '0' || b.data[*at] > '9') return false;
  *value = 0;
  for (; b.Has(*at, 1) && b.data[*at] >= '0' && b.data[*at] <= '9'; ++*at)
    *value = std::min<std::uint64_t>(*value * 10 + (b.data[*at] - '0'), UINT32_MAX);
  return true;
}

Inspection Pnm(const View& b) {
  Inspection result;
  // The toolkit skips comment lines before the magic number.
  std::size_t magic = 0;
  while (b.Has(magic, 1) && b.data[magic] == '#') {
    while (b.Has(magic, 1) && b.data[magic] != '\n') ++magic;
    ++magic;
  }
  if (!b.Has(magic, 2) || b.data[magic] != 'P' || b.data[magic + 1] < '1' ||
      b.data[magic + 1] > '6')
    return result;
  const char kind = static_cast<char>(b.data[magic + 1]);
  std::size_t at = magic + 2;
  std::uint64_t w = 0, h = 0, maxval = 1;
  // The toolkit's reader divides by the maximum value and trusts the sizes.
  result.known = true;
  if (!PnmNumber(b, &at, &w) || !PnmNumber(b, &at, &h) ||
      (kind != '1' && kind != '4' && !PnmNumber(b, &at, &maxval))) {
    result.damage = "its header does not give a width, a height and a maximum value";
    return result;
  }
  if (maxval == 0 || maxval > 65535)
    result.damage = "its header gives a maximum value of " + std::to_string(maxval);
  const std::uint64_t data = b.size - std::min(at, b.size);
  result.Picture(w, h, data, [&] {
    const std::uint64_t sampleBytes = maxval > 255 ? 2 : 1;
    const std::uint64_t channels = kind == '3' || kind == '6' ? 3 : 1;
    // Plain formats spend at least one character per sample.
    const std::uint64_t raw = kind == '4'   ? CeilDiv(w, 8) * h
                              : kind <= '3' ? w * h * channels
                                            : w * h * channels * sampleBytes;
    return raw <= data + kSlackBytes;
  });
  return result;
}

Inspection Pcx(const View& b) {
  Inspection result;
  // The toolkit's reader takes any file whose first byte is 10.
  if (!b.Has(0, 1) || b.data[0] != 0x0A) return result;
  result.known = true;
  if (!b.Has(0, kPcxHeaderBytes)) {
    result.damage = "it ends inside its header";
    return result;
  }
  const std::uint32_t xmin = b.Le16(4), ymin = b.Le16(6), xmax = b.Le16(8), ymax = b.Le16(10);
  if (xmax < xmin || ymax < ymin) return result;
  const std::uint64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  // The toolkit's reader takes each plane's row as `bytesPerLine` long and
  // reads `w` pixels from it.
  const std::uint32_t bits = b.data[3], planes = b.data[65], bytesPerLine = b.Le16(66);
  if (bits == 8 && (planes == 1 || planes == 3) && bytesPerLine < w)
    result.damage = "its rows are " + std::to_string(bytesPerLine) + " bytes long, but " +
                    std::to_string(w) + " pixels wide";
  result.Picture(w, h, b.size - 128,
                 [&] { return w * h <= (b.size - 128) * kRunLengthPixelsPerByte + kSlackBytes; });
  return result;
}

Inspection Iff(const View& b) {
  Inspection result;
  if (!b.Starts(0, "FORM") || !b.Starts(8, "ILBM")) return result;
  result.known = true;
  // The chunks up to the BODY, as the toolkit's reader walks them: lengths
  // rounded up to even, the last header and colour map before the BODY
  // counting. A chunk that runs past the end stops the walk, except the
  // BODY, which the reader then reads past the end of the file.
  bool header = false;
  std::uint64_t w = 0, h = 0, colours = 0, transparent = 0;
  unsigned planes = 0;
  for (std::size_t at = 12; b.Has(at, 8);) {
    const std::uint64_t length = (std::uint64_t{b.Be32(at + 4)} + 1) & ~std::uint64_t{1};
    const bool whole = length <= b.size - at - 8;
    if (b.Starts(at, "BODY")) {
      if (!header) break;  // the reader refuses it
      // The reader divides by the bit planes, and makes a colour map of 2 to
      // the power of their count; a picture of few planes without a colour
      // map of its own gets one it never fills.
      if (planes == 0 || (planes > kMaxIlbmPalettePlanes && planes != kIlbmTrueColourPlanes))
        result.damage = "its header gives " + std::to_string(planes) +
                        " bit planes (an ILBM picture has 1 to 8, or 24)";
      else if (planes <= kMaxIlbmPalettePlanes && colours == 0)
        result.damage = "it has no colour map before its BODY";
      else if (planes <= kMaxIlbmPalettePlanes && transparent >= colours)
        // The reader marks that colour in the map, whatever the masking.
        result.damage = "its transparent colour " + std::to_string(transparent) +
                        " is not in its colour map of " + std::to_string(colours);
      else if (!whole)
        result.damage = "its BODY chunk runs past the end of the file";
      result.Picture(w, h, b.size,
                     [&] { return w * h <= b.size * kRunLengthPixelsPerByte + kSlackBytes; });
      break;
    }
    if (!whole) break;
    if (b.Starts(at, "BMHD") && length >= kIlbmHeaderBytes) {
      w = b.Be16(at + 8);
      h = b.Be16(at + 10);
      planes = b.data[at + 16];
      transparent = b.Be16(at + 20);
      header = true;
    } else if (b.Starts(at, "CMAP")) {
      colours = length / 3;
    }
    at += 8 + static_cast<std::size_t>(length);
  }
  return result;
}

constexpr char kXpmMagic[] = "/* XPM */";

// Walks the quoted strings of an XPM file as the toolkit's reader finds them,
// in its two passes over the text up to the first NUL: the first drops each
// comment outside strings, where a string is quoted by double or single
// quotes and a quote after a backslash does not end it; the second keeps
// what stands between each pair of double quotes that is left. Sets the
// length of the longest string; false when a comment or a string does not
// end, or a NUL follows a string, where that reader runs past the end of its
// buffer.
bool XpmStrings(const View& b, std::size_t* longest) {
  *longest = 0;
  const auto* begin = reinterpret_cast<const char*>(b.data);
  std::string text(begin, std::find(begin, begin + b.size, '\0'));
  const bool nulInside = text.size() < b.size;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < text.size() && !(text[j] == c && text[j - 1] != '\\')) ++j;
      if (j >= text.size()) break;  // the reader stops dropping comments here
      i = j;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return false;
      // The reader goes on past the byte that moves into the comment's place.
      text.erase(i, end + 2 - i);
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    const std::size_t j = text.find('"', i + 1);
    if (j == std::string::npos) return false;
    *longest = std::max(*longest, j - i - 1);
    // The reader steps over the byte after each closing quote: a NUL there
    // sends it on past the NUL (the file's end is padded for it).
    if (j + 1 == text.size() && nulInside) return false;
    i = j + 1;
  }
  return true;
}

Inspection Xpm(const View& b) {
  Inspection result;
  if (!b.Starts(0, kXpmMagic)) return result;
  std::size_t longest;
  if (!XpmStrings(b, &longest)) {
    result.known = true;
    result.damage = "a comment or a quoted string in it does not end";
    return result;
  }
  const void* quote = std::memchr(b.data, '"', b.size);
  if (!quote) return result;
  std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - b.data) + 1;
  std::uint64_t w, h, colours, perPixel;
  if (!PnmNumber(b, &at, &w) || !PnmNumber(b, &at, &h) || !PnmNumber(b, &at, &colours) ||
      !PnmNumber(b, &at, &perPixel))
    return result;
  // Each pixel row is a quoted string of `perPixel` characters per pixel.
  result.Picture(w, h, b.size,
                 [&] { return w * h * std::max<std::uint64_t>(perPixel, 1) <= b.size; });
  return result;
}

// The coefficients of every block of every component of a JPEG picture, 2
// bytes each, from its frame header at `at`: the components' sampling
// factors say how many blocks each one has.
std::uint64_t JpegCoefficientBytes(const View& b, std::size_t at, std::uint64_t w,
                                   std::uint64_t h) {
  const unsigned components = b.Has(at + 7, 1) ? b.data[at + 7] : 0;
  const auto sampling = [&](unsigned c, unsigned shift) {
    const std::size_t field = at + 9 + 3 * c;
    return std::max(1u, b.Has(field, 1) ? (b.data[field] >> shift) & 15u : 1u);
  };
  unsigned maxH = 1, maxV = 1;
  for (unsigned c = 0; c < components; ++c) {
    maxH = std::max(maxH, sampling(c, 4));
    maxV = std::max(maxV, sampling(c, 0));
  }
  std::uint64_t bytes = 0;
  for (unsigned c = 0; c < components; ++c)
    bytes += CeilDiv(CeilDiv(w * sampling(c, 4), maxH), 8) *
             CeilDiv(CeilDiv(h * sampling(c, 0), maxV), 8) * 64 * 2;
  return bytes;
}

// Walks the markers as libjpeg reads them, up to the frame header it will
// decode: bytes that are not a marker are skipped (libjpeg warns of them and
// reads on), as are fill bytes, and FF 00 is data, not a marker.
Inspection Jpeg(const View& b) {
  Inspection result;
  if (!b.Starts(0, "\xFF\xD8")) return result;
  // A stream without a frame header before its first scan holds no picture.
  result.known = true;
  std::size_t at = 2;
  for (;;) {
    while (b.Has(at, 1) && b.data[at] != 0xFF) ++at;
    while (b.Has(at, 1) && b.data[at] == 0xFF) ++at;
    if (!b.Has(at, 1)) break;
    const std::uint8_t marker = b.data[at++];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.Has(at, 7)) break;
      const std::uint64_t h = b.Be16(at + 3), w = b.Be16(at + 5);
      // Only sequential Huffman coding spends at least a bit on every block;
      // arithmetic coding and the end-of-band runs of progressive coding
      // code a blank picture of any size in a few bytes.
      const bool huffmanSequential = marker == 0xC0 || marker == 0xC1;
      result.Picture(w, h, b.size, [&] {
        return !huffmanSequential || w * h <= b.size * kJpegPixelsPerByte + kSlackBytes * 64;
      });
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      if (progressive) result.declared.workingBytes = JpegCoefficientBytes(b, at, w, h);
      return result;
    }
    if (marker == 0xD9 || marker == 0xDA) return result;
    const bool standalone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
    if (standalone) continue;
    if (!b.Has(at, 2)) break;
    at += std::max<std::size_t>(b.Be16(at), 2);
  }
  result.damage = "it ends before its frame header";
  return result;
}

Inspection Tga(const View& b) {
  Inspection result;
  if (!b.Has(0, 18)) return result;
  const std::uint8_t mapType = b.data[1], type = b.data[2], bits = b.data[16];
  const bool typeKnown =
      type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (mapType > 1 || !typeKnown ||
      (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32))
    return result;
  const std::uint64_t w = b.Le16(12), h = b.Le16(14);
  const std::uint64_t mapBytes = mapType ? b.Le16(5) * CeilDiv(b.data[7], 8) : 0;
  const std::uint64_t header = 18 + b.data[0] + mapBytes;
  const std::uint64_t data = b.size > header ? b.size - header : 0;
  result.Picture(w, h, data, [&] {
    if (type >= 9) return w * h <= data * 128 + kSlackBytes;  // a 1+n byte packet: 128 pixels
    return w * h * CeilDiv(bits, 8) <= data + kSlackBytes;
  });
  return result;
}

std::string Mebibytes(std::uint64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

std::string Pixels(const DeclaredSize& size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
}

Inspection Inspect(const std::uint8_t* data, std::size_t size) {
  const View b{data, size};
  // TGA has no signature: it is tried only when nothing else matches.
  for (Inspection (*format)(const View&) : {Png, Gif, Bmp, Tiff, Xpm, Jpeg, Pnm, Pcx, Iff, Icon}) {
    const Inspection result = format(b);
    if (result.known) return result;
  }
  if (b.Starts(0, "RIFF")) {
    // None of the formats collected is RIFF data, and the toolkit's decoder
    // of animated cursors trusts every count and size in them.
    Inspection riff;
    riff.known = true;
    riff.unread = "it is RIFF data (form " +
                  (b.Has(8, 4) ? QuotedFourCharCode({reinterpret_cast<const char*>(b.data + 8), 4})
                               : std::string("cut short")) +
                  "), which this program does not read";
    return riff;
  }
  return Tga(b);
}

// Ends a GIF after its first image: the toolkit's decoder decodes every
// image of an animation before it gives the first.
void CutToFirstImage(std::vector<std::uint8_t>* bytes) {
  const Inspection gif = Gif(View{bytes->data(), bytes->size()});
  if (!gif.known || gif.firstImageEnd == 0) return;
  bytes->resize(gif.firstImageEnd);
  bytes->push_back(kGifTrailer);
}

}  // namespace

void PrepareForToolkitDecoder(std::vector<std::uint8_t>* bytes) {
  CutToFirstImage(bytes);
  const View b{bytes->data(), bytes->size()};
  std::size_t longest;
  if (!b.Starts(0, kXpmMagic) || !XpmStrings(b, &longest)) return;
  // The toolkit's XPM reader moves each quoted string down over the text
  // dropped before it with strncpy, which must not copy between overlapping
  // ranges: a wide row in a file of few colours did. Blanks after the magic
  // comment are dropped as well, so this many keep every copy apart.
  const std::size_t magic = sizeof kXpmMagic - 1;
  bytes->insert(bytes->begin() + static_cast<std::ptrdiff_t>(magic), longest + 1, ' ');
  // It also steps one byte past each closing quote before it looks again, so
  // a file that ends in a quote sends it past the end.
  bytes->push_back('\n');
}

bool ReadDeclaredSize(const std::uint8_t* data, std::size_t size, DeclaredSize* declared) {
  const Inspection result = Inspect(data, size);
  if (result.known) *declared = result.declared;
  return result.known;
}

std::uint64_t DecodeMemoryLimit() {
  static const std::uint64_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kFallbackMemoryLimit;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / kMemoryShare;
  }();
  return limit;
}

bool CheckDeclaredSize(const std::uint8_t* data, std::size_t size, std::string* reason) {
  return CheckDeclaredSize(data, size, DecodeMemoryLimit(), reason);
}

namespace {

// The checks that need only the header: the format, the sides and memory.
bool CheckBounds(const Inspection& result, std::uint64_t memoryLimit, std::string* reason) {
  if (!result.unread.empty()) {
    *reason = "the file is not an image this program reads: " + result.unread;
    return false;
  }
  const DeclaredSize& d = result.declared;
  if (d.width > kMaxFrameSide || d.height > kMaxFrameSide) {
    *reason = "the file declares " + Pixels(d) + "; a frame may be at most " +
              std::to_string(kMaxFrameSide) + " pixels wide and high";
    return false;
  }
  const std::uint64_t decoded = d.pixels() * kDecodedBytesPerPixel;
  if (decoded > memoryLimit) {
    *reason = "the file declares " + Pixels(d) + ", " + Mebibytes(decoded) +
              " once decoded, more than the " + Mebibytes(memoryLimit) +
              " one picture may take (a damaged file or a decompression bomb)";
    return false;
  }
  return true;
}

}  // namespace

bool CheckDeclaredBounds(const std::uint8_t* header, std::size_t size, std::string* reason) {
  const Inspection result = Inspect(header, size);
  return !result.known || CheckBounds(result, DecodeMemoryLimit(), reason);
}

std::uint64_t FileBytesNeeded(const std::uint8_t* header, std::size_t size) {
  const Inspection result = Inspect(header, size);
  if (!result.known || result.declared.pixels() == 0) return kHeaderSearchBytes;
  return kHeaderSearchBytes + result.declared.pixels() * kMostFileBytesPerPixel;
}

bool CheckDeclaredSize(const std::uint8_t* data, std::size_t size, std::uint64_t memoryLimit,
                       std::string* reason) {
  const Inspection result = Inspect(data, size);
  if (!result.known) return true;
  if (!CheckBounds(result, memoryLimit, reason)) return false;
  const DeclaredSize& d = result.declared;
  if (!result.plausible) {
    *reason = "the file declares " + Pixels(d) + ", more than its " +
              std::to_string(result.dataBytes) +
              " bytes of image data can hold (a damaged file or a decompression bomb)";
    return false;
  }
  if (!result.damage.empty()) {
    *reason = "the file is damaged: " + result.damage;
    return false;
  }
  if (d.width == 0 || d.height == 0) {
    *reason = "the file declares no picture (" + Pixels(d) + ")";
    return false;
  }
  return true;
}

}  // namespace ovix
