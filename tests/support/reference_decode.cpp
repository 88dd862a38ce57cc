/*
 * Turns encoded picture bytes into packed 8-bit RGB with TurboJPEG, libpng or a small PNM parser.
 * LoadPicture picks the loader by the leading bytes, and LoadPictureFile hands it a file's
 * content. The loaders set width and height only once the data has passed their checks, so a width
 * of 0 marks failure; they then record a test failure and return an image without pixels.
 */
#include "support/reference_decode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <sstream>

#include "support/fixtures.h"

namespace ovix::test {

namespace {

RgbImage LoadJpeg(const std::string& bytes) {
  RgbImage image;
  tjhandle decoder = tjInitDecompress();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsampling = 0, colours = 0;
  if (tjDecompressHeader3(decoder, data, static_cast<unsigned long>(bytes.size()), &width,
                          &height, &subsampling, &colours) == 0) {
    image.pixels.resize(std::size_t(width) * height * 3);
    // The 0 after the width is the pitch: rows follow each other without padding, width * 3 bytes
    // each, which is the size reserved above.
    if (tjDecompress2(decoder, data, static_cast<unsigned long>(bytes.size()),
                      image.pixels.data(), width, 0, height, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0) {
      image.width = width;
      image.height = height;
    }
  }
  if (image.width == 0) ADD_FAILURE() << "TurboJPEG cannot read the JPEG: " << tjGetErrorStr2(decoder);
  tjDestroy(decoder);
  if (image.width == 0) image.pixels.clear();
  return image;
}

RgbImage LoadPng(const std::string& bytes) {
  RgbImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    // PNG_IMAGE_SIZE works from the format, so this must be set first; libpng converts grey,
    // palette and 16-bit pictures to it.
    png.format = PNG_FORMAT_RGB;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
      image.width = static_cast<int>(png.width);
      image.height = static_cast<int>(png.height);
    }
  }
  if (image.width == 0) {
    ADD_FAILURE() << "libpng cannot read the PNG: " << png.message;
    image.pixels.clear();
  }
  png_image_free(&png);
  return image;
}

RgbImage LoadPnm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();  // the one blank after the maximum
  RgbImage image;
  const std::size_t size = std::size_t(width) * height * 3;
  const auto at = static_cast<std::size_t>(in.tellg());
  // For "P6 2 1 255" and a line feed, at is 11 and size 6, so 17 bytes are needed. The stream is
  // tested before the subtraction because tellg gives -1 after a failed read.
  if (magic != "P6" || max != 255 || !in || bytes.size() - at < size) {
    ADD_FAILURE() << "not a binary PNM of 8-bit samples";
    return image;
  }
  image.width = width;
  image.height = height;
  image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return image;
}

}  // namespace

RgbImage LoadPicture(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xD8") == 0) return LoadJpeg(bytes);
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return LoadPng(bytes);
  if (bytes.size() >= 2 && bytes.compare(0, 2, "P6") == 0) return LoadPnm(bytes);
  ADD_FAILURE() << "neither JPEG, PNG nor binary PNM";
  return {};
}

RgbImage LoadPictureFile(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.empty()) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return LoadPicture(bytes);
}

}  // namespace ovix::test
