#pragma once
// Checks of the writer's own arithmetic that stay in every build: a movie whose
// sizes disagree with its bytes must never reach a file.

#include <cstdio>
#include <cstdlib>

namespace ovix {

/// Ends the program with `what` on standard error when `holds` is false.
inline void CheckInvariant(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ovix: internal error: %s\n", what);
  std::abort();
}

}  // namespace ovix
