#include "frames/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace ovix {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The file in memory, read by libpng through ReadBytes; its errors are kept
// here and end the decode through longjmp, as libpng requires.
struct PngInput {
  const Bytes* bytes = nullptr;
  std::size_t offset = 0;
  std::string error;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (input->bytes->size() - input->offset < length) png_error(png, "the data end early");
  std::memcpy(out, input->bytes->data() + input->offset, length);
  input->offset += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  input->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Owns libpng's two structures.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Everything that may longjmp runs here, where no object with a destructor
// is made after setjmp: `rows` and `rgba` are made by the caller.
bool ReadPicture(PngReader& r, PngInput& input, std::vector<png_bytep>& rows,
                 std::vector<std::uint8_t>& rgba, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &input, ReadBytes);
  png_read_info(r.png, r.info);
  // The toolkit's PNG handler asks for the same transformations, in this
  // order, and reads the same RGBA rows.
  png_set_expand(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_strip_16(r.png);
  png_set_packing(r.png);
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  *width = png_get_image_width(r.png, r.info);
  *height = png_get_image_height(r.png, r.info);
  const std::size_t stride = png_get_rowbytes(r.png, r.info);
  if (stride != std::size_t(*width) * 4) png_error(r.png, "unexpected row layout");
  rgba.resize(stride * *height);
  rows.resize(*height);
  for (png_uint_32 y = 0; y < *height; ++y) rows[y] = rgba.data() + stride * y;
  png_read_image(r.png, rows.data());
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool IsPng(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool DecodePng(const Bytes& bytes, RgbImage* image, std::string* reason) {
  PngInput input;
  input.bytes = &bytes;
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
  if (r.png != nullptr) r.info = png_create_info_struct(r.png);
  if (r.png == nullptr || r.info == nullptr) {
    *reason = "not enough memory for the PNG decoder";
    return false;
  }
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> rgba;
  png_uint_32 width = 0, height = 0;
  try {
    if (!ReadPicture(r, input, rows, rgba, &width, &height)) {
      *reason = "the PNG data is damaged: " + input.error;
      return false;
    }
    const std::size_t pixels = std::size_t(width) * height;
    image->pixels.resize(pixels * 3);
    image->alpha.clear();
    const std::uint8_t* from = rgba.data();
    std::uint8_t* to = image->pixels.data();
    bool opaque = true;
    for (std::size_t i = 0; i < pixels; ++i, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      opaque = opaque && from[3] == 0xFF;
    }
    // As the toolkit's handler: an alpha plane only when some pixel is not
    // opaque, whatever the colour type says.
    if (!opaque) {
      image->alpha.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) image->alpha[i] = rgba[4 * i + 3];
    }
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  return true;
}

}  // namespace ovix
