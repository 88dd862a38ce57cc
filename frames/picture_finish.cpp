#include "frames/picture_finish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovix {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
// A JPEG's EXIF block follows at most a few small segments, and one segment
// holds at most 64 KiB.
constexpr std::size_t kHeadBytes = 128 << 10;
// A TIFF file's first directory may lie after its pictures; past this, its
// orientation is not looked for.
constexpr std::size_t kMaxDirectoryReach = 64 << 20;

// Reads the numbers of a TIFF structure of `length` bytes at `base`, in its
// byte order; every offset is relative to `base` and checked against `length`.
struct TiffBytes {
  const std::uint8_t* data;
  std::size_t length;
  bool big = false;

  bool Holds(std::size_t at, std::size_t n) const { return at <= length && length - at >= n; }
  std::uint16_t U16(std::size_t at) const {
    return big ? static_cast<std::uint16_t>(data[at] << 8 | data[at + 1])
               : static_cast<std::uint16_t>(data[at + 1] << 8 | data[at]);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t a = data[at], b = data[at + 1], c = data[at + 2], d = data[at + 3];
    return big ? a << 24 | b << 16 | c << 8 | d : d << 24 | c << 16 | b << 8 | a;
  }
};

enum class Tiff { kRead, kNotTiff, kDamaged, kBeyond };

// The orientation tag of the first directory of the TIFF structure `tiff`.
// kBeyond, with `*needs` (from `tiff.data`), when the directory lies past
// the bytes at hand.
Tiff ReadDirectory(TiffBytes tiff, ExifOrientation* found, std::size_t* needs) {
  if (!tiff.Holds(0, 8)) return Tiff::kNotTiff;
  if (tiff.data[0] == 'M' && tiff.data[1] == 'M')
    tiff.big = true;
  else if (tiff.data[0] != 'I' || tiff.data[1] != 'I')
    return Tiff::kNotTiff;
  if (tiff.U16(2) != 42) return Tiff::kNotTiff;
  const std::uint32_t directory = tiff.U32(4);
  if (!tiff.Holds(directory, 2)) {
    *needs = std::size_t{directory} + 2;
    return Tiff::kBeyond;
  }
  const std::uint16_t count = tiff.U16(directory);
  const std::size_t end = std::size_t{directory} + 2 + std::size_t{count} * 12;
  if (!tiff.Holds(directory, end - directory)) {
    *needs = end;
    return Tiff::kBeyond;
  }
  found->bigEndian = tiff.big;
  for (std::size_t entry = directory + 2; entry < end; entry += 12) {
    if (tiff.U16(entry) != kOrientationTag) continue;
    const std::uint16_t value = tiff.U16(entry + 8);
    if (tiff.U16(entry + 2) != kTypeShort || tiff.U32(entry + 4) != 1 || value < 1 || value > 8)
      return Tiff::kDamaged;
    found->value = value;
    found->valueOffset = entry + 8;
    return Tiff::kRead;
  }
  return Tiff::kRead;
}

bool IsJpeg(const std::uint8_t* data, std::size_t size) {
  return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

// The EXIF block of a JPEG: the markers are walked from the start up to the
// first scan, and only an APP1 segment that begins "Exif\0\0" is read.
ExifOrientation ReadJpegOrientation(const std::uint8_t* data, std::size_t size,
                                    std::size_t* needs) {
  ExifOrientation found;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return found;  // no marker: the decoder judges the file
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return found;  // the end, or the first scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
    if (length < 2) return found;
    const std::size_t body = at + 4, end = at + 2 + length;
    if (marker == 0xE1 && length >= 8 && body + 6 <= size &&
        std::memcmp(data + body, "Exif\0\0", 6) == 0) {
      if (end > size) {
        if (needs) *needs = end;
        return found;
      }
      std::size_t beyond = 0;
      const Tiff read = ReadDirectory({data + body + 6, length - 8}, &found, &beyond);
      if (read == Tiff::kRead) {
        if (found.valueOffset != 0) found.valueOffset += body + 6;
      } else {
        found = ExifOrientation();
        found.damaged = true;  // a directory outside its own block is damage too
      }
      return found;
    }
    at = end;
  }
  return found;
}

// Reads `size` bytes at `offset`, fewer at the end of the file.
bool ReadAt(int fd, std::size_t offset, std::size_t size, Bytes* bytes) {
  bytes->resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, bytes->data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes->resize(got);
  return true;
}

struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

}  // namespace

ExifOrientation ReadExifOrientation(const std::uint8_t* data, std::size_t size,
                                    std::size_t* needs) {
  if (needs) *needs = 0;
  if (IsJpeg(data, size)) return ReadJpegOrientation(data, size, needs);
  ExifOrientation found;
  std::size_t beyond = 0;
  switch (ReadDirectory({data, size}, &found, &beyond)) {
    case Tiff::kRead:
    case Tiff::kNotTiff:
      return found;
    case Tiff::kDamaged:
      found = ExifOrientation();
      found.damaged = true;
      return found;
    case Tiff::kBeyond:
      if (needs) *needs = beyond;
      return ExifOrientation();
  }
  return found;
}

ExifOrientation ReadExifOrientationOfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  FdCloser closer{fd};
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto fileSize = static_cast<std::size_t>(info.st_size);
  Bytes head;
  if (!ReadAt(fd, 0, std::min(fileSize, kHeadBytes), &head)) return {};
  std::size_t needs = 0;
  ExifOrientation found = ReadExifOrientation(head.data(), head.size(), &needs);
  if (needs > head.size() && needs <= fileSize && needs <= kMaxDirectoryReach &&
      ReadAt(fd, 0, needs, &head))
    found = ReadExifOrientation(head.data(), head.size());
  else if (needs > fileSize && IsJpeg(head.data(), head.size()))
    found.damaged = true;  // an EXIF block that runs past the end of the file
  return found;
}

std::string OrientationText(int value) {
  switch (value) {
    case 2:
      return "mirror left to right";
    case 3:
      return "rotate 180°";
    case 4:
      return "mirror top to bottom";
    case 5:
      return "mirror left to right and rotate 90° anticlockwise";
    case 6:
      return "rotate 90° clockwise";
    case 7:
      return "mirror left to right and rotate 90° clockwise";
    case 8:
      return "rotate 90° anticlockwise";
    default:
      return "as stored";
  }
}

void OrientImage(RgbImage* image, int value) {
  if (value < 2 || value > 8) return;
  const std::size_t w = static_cast<std::size_t>(image->width);
  const std::size_t h = static_cast<std::size_t>(image->height);
  const bool swap = SwapsSides(value);
  const std::size_t outWidth = swap ? h : w, outHeight = swap ? w : h;
  // The stored pixel that lands at (x, y) of the upright picture.
  const auto source = [&](std::size_t x, std::size_t y) -> std::size_t {
    switch (value) {
      case 2:
        return y * w + (w - 1 - x);
      case 3:
        return (h - 1 - y) * w + (w - 1 - x);
      case 4:
        return (h - 1 - y) * w + x;
      case 5:
        return x * w + y;
      case 6:
        return (h - 1 - x) * w + y;
      case 7:
        return (h - 1 - x) * w + (w - 1 - y);
      default:  // 8
        return x * w + (w - 1 - y);
    }
  };
  std::vector<std::uint8_t> pixels(outWidth * outHeight * 3);
  std::vector<std::uint8_t> alpha(image->alpha.empty() ? 0 : outWidth * outHeight);
  for (std::size_t y = 0; y < outHeight; ++y)
    for (std::size_t x = 0; x < outWidth; ++x) {
      const std::size_t from = source(x, y), to = y * outWidth + x;
      std::memcpy(&pixels[to * 3], &image->pixels[from * 3], 3);
      if (!alpha.empty()) alpha[to] = image->alpha[from];
    }
  image->pixels = std::move(pixels);
  image->alpha = std::move(alpha);
  image->width = static_cast<int>(outWidth);
  image->height = static_cast<int>(outHeight);
}

void ClearTiffOrientation(Bytes* bytes, const ExifOrientation& orientation) {
  if (IsJpeg(bytes->data(), bytes->size()) || orientation.valueOffset == 0 ||
      orientation.valueOffset + 2 > bytes->size())
    return;
  (*bytes)[orientation.valueOffset] = orientation.bigEndian ? 0 : 1;
  (*bytes)[orientation.valueOffset + 1] = orientation.bigEndian ? 1 : 0;
}

void FinishPicture(RgbImage* image, PictureFinish* finish) {
  if (!image->alpha.empty()) {
    const std::size_t count = image->alpha.size();
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned a = image->alpha[i];
      if (a == 255) continue;
      finish->transparent = true;
      if (!finish->composite) break;
      std::uint8_t* pixel = &image->pixels[i * 3];
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(
            (pixel[c] * a + finish->background[c] * (255 - a) + 127) / 255);
    }
    image->alpha.clear();
    image->alpha.shrink_to_fit();
  }
  OrientImage(image, finish->orientation);
}

}  // namespace ovix
