/*
 * Writes text by its length, so embedded zero bytes pass through.
 */
#include "program/console_output.h"

namespace ovix {

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace ovix
