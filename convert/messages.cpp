#include "convert/messages.h"

#include <cstdint>

namespace ovix {

std::string PrintableName(const std::string& name) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
  while (i < name.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80)
      length = 1;
    else if ((lead & 0xE0) == 0xC0)
      length = 2, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
      length = 3, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
      length = 4, minimum = 0x10000;
    bool valid = length > 0 && i + length <= name.size();
    std::uint32_t code = length > 1 ? lead & (0x7F >> length) : lead;
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (valid && length > 1)
      valid = code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.append(name, i, length);
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LoadingLine(const std::string& path) {
  return "Loading: " + PrintableName(BaseName(path)) + "\n";
}

}  // namespace ovix
