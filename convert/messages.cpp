/*
 * Builds the loading line from the path's file name alone.
 */
#include "convert/messages.h"

namespace ovix {

std::string LoadingLine(const std::string& path) {
  return "Loading: " + PrintableText(BaseName(path)) + "\n";
}

}  // namespace ovix
