#include "frames/jpeg_encode.h"

#include <turbojpeg.h>

#include <memory>

namespace ovix {

namespace {
struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
}  // namespace

bool EncodeJpeg(const wxImage& image, Bytes* out, std::string* err) {
  if (!image.IsOk()) {
    *err = "there is no picture to encode";
    return false;
  }
  std::unique_ptr<void, TjDeleter> encoder(tjInitCompress());
  if (!encoder) {
    *err = tjGetErrorStr2(nullptr);
    return false;
  }
  const int quality = image.HasOption(wxIMAGE_OPTION_QUALITY)
                          ? image.GetOptionInt(wxIMAGE_OPTION_QUALITY)
                          : kFrameJpegQuality;
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  // TJFLAG_ACCURATEDCT keeps libjpeg's default integer DCT at every quality.
  const int rc = tjCompress2(encoder.get(), image.GetData(), image.GetWidth(), 0, image.GetHeight(),
                             TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  std::unique_ptr<unsigned char, TjFree> owned(jpeg);
  if (rc != 0) {
    *err = std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder.get());
    return false;
  }
  out->assign(jpeg, jpeg + jpegSize);
  return true;
}

}  // namespace ovix
