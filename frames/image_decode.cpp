#include "frames/image_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "frames/frame_limits.h"
#include "frames/image_header.h"
#include "frames/jpeg_errors.h"
#include "frames/picture_finish.h"
#include "frames/png_decode.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

}  // namespace

std::string UnusableImageHint(const std::string& path) {
  if (BaseName(path).rfind("._", 0) != 0) return {};
  return " (a Macintosh resource file; such '._' files can be deleted)";
}

namespace {

// Reads up to bytes->size() - *got more bytes into `bytes` at *got; false
// with the system's reason. A file that shrinks meanwhile ends the read.
bool ReadMore(int fd, Bytes* bytes, std::size_t* got, std::string* reason) {
  while (*got < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + *got, bytes->size() - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadImageFile(const std::string& path, Bytes* bytes, std::string* reason) {
  // Non-blocking, so that a FIFO named like an image cannot stall the run.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  FdCloser closer{fd};
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  // The header first: a large file is read only as far as its picture can
  // need, which also bounds a sparse file of any size.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  bytes->resize(static_cast<std::size_t>(std::min(size, kHeaderSearchBytes)));
  std::size_t got = 0;
  if (!ReadMore(fd, bytes, &got, reason)) return false;
  bytes->resize(got);
  if (bytes->empty()) {
    *reason = "the file is empty";
    return false;
  }
  if (got == kHeaderSearchBytes && size > got) {
    if (!CheckDeclaredBounds(bytes->data(), bytes->size(), reason)) return false;
    const std::uint64_t total =
        std::min(size, std::max<std::uint64_t>(got, FileBytesNeeded(bytes->data(), got)));
    bytes->resize(static_cast<std::size_t>(total));
    if (!ReadMore(fd, bytes, &got, reason)) return false;
    bytes->resize(got);
  }
  return true;
}

namespace {

// The other formats are decoded whole: by the toolkit, the rows its handlers
// fill (up to RGBA), then its picture (RGB and an alpha plane), then ours
// (RGB and an alpha plane); by libpng, which decodes PNG, its RGBA rows and
// ours, which is less.
constexpr std::uint64_t kToolkitBytesPerPixel = 9;

// libjpeg's first marker must be SOI at the very start; anything may follow.
bool IsJpeg(const Bytes& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// A damaged progressive file can hold any number of scans, each of which
// costs a pass over the whole picture; pictures that cameras and editors
// write have about ten.
constexpr int kMaxScans = 500;

struct ScanLimit {
  jpeg_progress_mgr manager;
  JpegErrors* errors;
};

void CheckScanCount(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number <= kMaxScans) return;
  auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
  std::snprintf(limit->errors->message, sizeof limit->errors->message,
                "the JPEG data hold more than %d scans", kMaxScans);
  std::longjmp(limit->errors->jump, 1);
}

// One libjpeg decode and all that it owns. It lives in the caller of
// RunJpegDecode, so that a longjmp out of the library skips no destructor.
struct JpegDecode {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  ScanLimit scans;
  RgbImage* rgb = nullptr;  // the caller's, so no destructor runs in the frames a longjmp leaves
  JDIMENSION width = 0, height = 0;
  JDIMENSION fullWidth = 0, fullHeight = 0;
  unsigned scaleNum = 8;  // of 8
};

// Adobe's CMYK JPEG files hold inverted values (255 - C and so on, K too).
// The toolkit turns them into RGB as C * K / 255 per channel, rounded up.
void CmykRowToRgb(const JSAMPLE* cmyk, JDIMENSION width, unsigned char* rgb) {
  for (JDIMENSION i = 0; i < width; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = cmyk[3];
    rgb[0] = static_cast<unsigned char>((cmyk[0] * k + 254) / 255);
    rgb[1] = static_cast<unsigned char>((cmyk[1] * k + 254) / 255);
    rgb[2] = static_cast<unsigned char>((cmyk[2] * k + 254) / 255);
  }
}

// The scales n/8 a decode may choose from.
enum class JpegScales { kEighths, kPowersOfTwo };

// Decodes `bytes` into d->rgb's pixels at the smallest of `scales` whose picture is
// at least minWidth x minHeight. False with the reason in d->errors.message.
// Only plain data live in this frame, for the longjmp back to it.
bool RunJpegDecode(JpegDecode* d, const Bytes& bytes, unsigned minWidth, unsigned minHeight,
                   JpegScales scales) {
  jpeg_decompress_struct* info = &d->info;
  info->err = UseJpegErrors(&d->errors);
  if (setjmp(d->errors.jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  // The library's working memory (a progressive picture keeps every
  // coefficient until its last scan) is bounded like the decoded picture.
  // This also overrides the JPEGMEM environment variable.
  info->mem->max_memory_to_use = static_cast<long>(DecodeMemoryLimit());
  d->scans.manager.progress_monitor = CheckScanCount;
  d->scans.errors = &d->errors;
  info->progress = &d->scans.manager;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);

  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The library's defaults, written out: the toolkit decodes with them.
  info->dct_method = JDCT_ISLOW;
  info->do_fancy_upsampling = TRUE;
  info->do_block_smoothing = TRUE;
  // The smallest scale n/8 at which the picture is large enough; the whole
  // picture when none smaller is. Its size at full scale passed the declared
  // size check before decoding.
  info->scale_denom = 8;
  for (unsigned n = 1; n <= 8; n = scales == JpegScales::kPowersOfTwo ? n * 2 : n + 1) {
    info->scale_num = n;
    jpeg_calc_output_dimensions(info);
    if (info->output_width >= minWidth && info->output_height >= minHeight) break;
  }

  jpeg_start_decompress(info);
  d->fullWidth = info->image_width;
  d->fullHeight = info->image_height;
  d->scaleNum = info->scale_num;
  d->width = info->output_width;
  d->height = info->output_height;
  const std::size_t stride = std::size_t{d->width} * 3;
  unsigned char* pixels = nullptr;
  try {
    d->rgb->pixels.resize(stride * d->height);
    pixels = d->rgb->pixels.data();
  } catch (const std::bad_alloc&) {
  }
  if (!pixels) {
    std::snprintf(d->errors.message, sizeof d->errors.message,
                  "not enough memory for %u x %u pixels", d->width, d->height);
    jpeg_destroy_decompress(info);
    return false;
  }
  if (cmyk) {
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                d->width * 4, 1);
    while (info->output_scanline < d->height) {
      unsigned char* out = pixels + stride * info->output_scanline;
      if (jpeg_read_scanlines(info, row, 1) == 1) CmykRowToRgb(row[0], d->width, out);
    }
  } else {
    // Straight into the picture, as many rows at a time as the library gives.
    JSAMPROW rows[16];
    while (info->output_scanline < d->height) {
      const JDIMENSION first = info->output_scanline;
      const JDIMENSION n = std::min<JDIMENSION>(16, d->height - first);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = pixels + stride * (first + i);
      jpeg_read_scanlines(info, rows, n);
    }
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  // Every other warning (stray bytes between markers, say) leaves a whole
  // picture; data that end early leave the rest of it grey.
  return !d->errors.endedEarly;
}

std::string JpegFailure(const JpegDecode& d) {
  // The library says this when its working memory would pass the bound.
  return d.errors.manager.msg_code == JERR_NO_BACKING_STORE
             ? "the picture needs more working memory than one picture may take"
             : d.errors.message;
}

bool DecodeJpeg(const Bytes& bytes, unsigned minWidth, unsigned minHeight, RgbImage* image,
                std::string* reason) {
  RgbImage decoded;
  JpegDecode d;
  d.rgb = &decoded;
  if (!RunJpegDecode(&d, bytes, minWidth, minHeight, JpegScales::kEighths)) {
    *reason = JpegFailure(d);
    return false;
  }
  decoded.width = static_cast<int>(d.width);
  decoded.height = static_cast<int>(d.height);
  *image = std::move(decoded);
  return true;
}

std::atomic<OtherFormatDecoder> g_otherFormats{nullptr};
std::string g_otherFormatsRefusal = "not an image in a format this program can read";

}  // namespace

void SetOtherFormatDecoder(OtherFormatDecoder decoder) { g_otherFormats = decoder; }

bool HasOtherFormatDecoder() { return g_otherFormats != nullptr; }

void SetOtherFormatsUnavailable(std::string reason) { g_otherFormatsRefusal = std::move(reason); }

std::uint64_t DecodeBytesNeeded(const Bytes& bytes, unsigned minWidth, unsigned minHeight) {
  DeclaredSize declared;
  if (!ReadDeclaredSize(bytes.data(), bytes.size(), &declared)) return 0;
  if (!IsJpeg(bytes)) return declared.pixels() * kToolkitBytesPerPixel;
  // The scale RunJpegDecode chooses: libjpeg makes each side w * n / 8, rounded up.
  std::uint64_t width = declared.width, height = declared.height;
  for (std::uint64_t n = 1; n <= 8; ++n) {
    width = (declared.width * n + 7) / 8;
    height = (declared.height * n + 7) / 8;
    if (width >= minWidth && height >= minHeight) break;
  }
  return width * height * 3 + declared.workingBytes;
}

bool DecodeImageBytesAtLeast(Bytes bytes, unsigned minWidth, unsigned minHeight, RgbImage* image,
                             std::string* reason, DecodeClaim* claim, PictureFinish* finish) {
  if (!CheckDeclaredSize(bytes.data(), bytes.size(), reason)) return false;
  PictureFinish plain;
  if (!finish) finish = &plain;
  // The least size is the upright picture's; the decoders see the stored one.
  if (SwapsSides(finish->orientation)) std::swap(minWidth, minHeight);
  if (claim) {
    const std::uint64_t needed = DecodeBytesNeeded(bytes, minWidth, minHeight);
    // Turning a picture makes it again beside the one decoded.
    // The file's bytes are held too, until the decode is done.
    claim->Admit((finish->orientation == 1 ? needed : 2 * needed) + bytes.size());
  }
  bool decoded = false;
  if (IsJpeg(bytes)) {
    decoded = DecodeJpeg(bytes, minWidth, minHeight, image, reason);
  } else if (IsPng(bytes.data(), bytes.size())) {
    decoded = DecodePng(bytes, image, reason);
  } else if (const OtherFormatDecoder others = g_otherFormats) {
    decoded = others(std::move(bytes), image, reason);
  } else {
    *reason = g_otherFormatsRefusal;
  }
  if (decoded) FinishPicture(image, finish);
  return decoded;
}

bool DecodeJpegAtLeast(const Bytes& bytes, unsigned minWidth, unsigned minHeight, RgbImage* image,
                       JpegScale* scale, std::string* reason) {
  if (!CheckDeclaredSize(bytes.data(), bytes.size(), reason)) return false;
  if (!IsJpeg(bytes)) {
    *reason = "not JPEG data";
    return false;
  }
  JpegDecode d;
  d.rgb = image;
  if (!RunJpegDecode(&d, bytes, minWidth, minHeight, JpegScales::kPowersOfTwo)) {
    *reason = JpegFailure(d);
    return false;
  }
  image->width = static_cast<int>(d.width);
  image->height = static_cast<int>(d.height);
  if (scale) *scale = {d.fullWidth, d.fullHeight, 8 / d.scaleNum};
  return true;
}

bool DecodeImageBytes(Bytes bytes, RgbImage* image, std::string* reason) {
  // No picture is larger than the largest frame, so n = 8 is chosen.
  return DecodeImageBytesAtLeast(std::move(bytes), kMaxFrameSide, kMaxFrameSide, image, reason);
}

bool DecodeImageFile(const std::string& path, RgbImage* image, std::string* reason,
                     DecodeClaim* claim) {
  Bytes bytes;
  // No picture is larger than the largest frame, so n = 8 is chosen.
  return ReadImageFile(path, &bytes, reason) &&
         DecodeImageBytesAtLeast(std::move(bytes), kMaxFrameSide, kMaxFrameSide, image, reason,
                                 claim);
}

}  // namespace ovix
