#pragma once
// The toolkit's image decoders as a module (see program/modules.h), for the
// formats that neither libjpeg nor libpng reads: BMP, GIF, TIFF, TGA, XPM and
// whatever else the toolkit's handlers recognise. frames/decoder_modules.h
// loads it; its code is frames/toolkit_decode.cpp.

#include <cstdint>
#include <string>

#include "frames/image_decode.h"

namespace ovix {

constexpr const char kToolkitModuleFile[] = "ovix-toolkit-images.so";
constexpr std::uint32_t kToolkitModuleVersion = 1;

struct ToolkitModule {
  std::uint32_t version;
  /// Initialises the toolkit's non-GUI part, unless the dialog already runs
  /// the whole toolkit, and registers its image handlers; its log then goes
  /// to standard error. Once, on the main thread (the toolkit checks).
  /// False with the reason.
  bool (*start)(std::string* reason);
  /// The decoder of the other formats (DecodeWithToolkit).
  OtherFormatDecoder decode;
};

}  // namespace ovix
