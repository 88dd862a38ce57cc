/*
 * Bridges the program's RgbImage and the toolkit's wxImage for the tests. Two converters copy the
 * packed RGB bytes either way, and the overloads for the other image type go through them to reach
 * the one that does the work. Saving needs the toolkit's handlers, so the helpers that start from
 * an RgbImage or a path call InitToolkitOnce first; a caller of the wxImage form of SavedBytes
 * must have done so itself.
 */
#include "toolkit/toolkit_support.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "frames/toolkit_decode.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"

namespace ovix::test {

void InitToolkitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the toolkit stays initialised after the lambda returns, until the program exits.
    static wxInitializer toolkit;
    InstallToolkitDecoders();
  });
}

wxImage ToWxImage(const RgbImage& image) {
  // False skips clearing the new pixels, which the copy overwrites; `pixels` must hold exactly
  // width * height * 3 bytes.
  wxImage converted(image.width, image.height, false);
  std::copy(image.pixels.begin(), image.pixels.end(), converted.GetData());
  return converted;
}

RgbImage ToRgbImage(const wxImage& image) {
  RgbImage converted;
  converted.width = image.GetWidth();
  converted.height = image.GetHeight();
  const unsigned char* pixels = image.GetData();
  converted.pixels.assign(pixels, pixels + std::size_t(converted.width) * converted.height * 3);
  return converted;
}

std::string SavedBytes(const wxImage& image, wxBitmapType type) {
  wxMemoryOutputStream stream;
  if (!image.SaveFile(stream, type)) ADD_FAILURE() << "the toolkit cannot write type " << type;
  std::string bytes(stream.GetLength(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

std::string SavedBytes(const RgbImage& image, wxBitmapType type) {
  InitToolkitOnce();
  return SavedBytes(ToWxImage(image), type);
}

double MeanDifference(const wxImage& a, const wxImage& b) {
  // Differing sizes give a value above any real mean, which is at most 255, so an upper-bound
  // check fails.
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return 1e9;
  const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3;
  const unsigned char* pa = a.GetData();
  const unsigned char* pb = b.GetData();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
  return sum / static_cast<double>(n);
}

double MeanDifference(const RgbImage& a, const wxImage& b) {
  return MeanDifference(ToWxImage(a), b);
}

wxImage DrawnImage(int width, int height, int seed) {
  return ToWxImage(DrawFrame(width, height, seed));
}

void WriteFrame(const std::string& path, int width, int height, int seed, wxBitmapType type) {
  InitToolkitOnce();
  wxImage image = DrawnImage(width, height, seed);
  if (type == wxBITMAP_TYPE_JPEG) image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
  if (!image.SaveFile(wxString::FromUTF8(path), type))
    ADD_FAILURE() << "the toolkit cannot write fixture " << path;
}

std::string EncodeGif(const wxImage& image) { return EncodeGif(ToRgbImage(image)); }

std::string JpegFixture(const wxImage& image, JpegFlavour flavour, int quality) {
  return JpegFixture(ToRgbImage(image), flavour, quality);
}

}  // namespace ovix::test
