#pragma once

#include <string>

namespace ovix {

/// Natural name order: a run of decimal digits compares with another run by
/// its numeric value, and with any other byte as the byte '0' would; all else
/// compares byte by byte; names that still tie fall back to plain byte order.
/// So "img2" < "img10", "a.jpg" < "b.jpg", and "a01" < "a1".
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace ovix
