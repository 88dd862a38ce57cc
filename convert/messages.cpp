#include "convert/messages.h"

namespace ovix {

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string LoadingLine(const std::string& path) {
  return "Loading: " + PrintableText(BaseName(path)) + "\n";
}

}  // namespace ovix
