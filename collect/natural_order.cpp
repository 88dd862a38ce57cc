#include "collect/natural_order.h"

namespace ovix {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Compares the digit runs starting at a[i] and b[j] by value and moves both
// indices past them. Returns <0, 0 or >0.
int CompareDigitRuns(const std::string& a, std::size_t& i, const std::string& b, std::size_t& j) {
  while (i < a.size() && a[i] == '0') ++i;  // leading zeros do not change the value
  while (j < b.size() && b[j] == '0') ++j;
  const std::size_t startA = i, startB = j;
  while (i < a.size() && IsDigit(static_cast<unsigned char>(a[i]))) ++i;
  while (j < b.size() && IsDigit(static_cast<unsigned char>(b[j]))) ++j;
  const std::size_t lengthA = i - startA, lengthB = j - startB;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  return a.compare(startA, lengthA, b, startB, lengthB);
}

int NaturalCompare(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (IsDigit(ca) && IsDigit(cb)) {
      if (int c = CompareDigitRuns(a, i, b, j); c != 0) return c;
      continue;
    }
    // A digit run against another byte counts as the byte '0'.
    const unsigned char ka = IsDigit(ca) ? '0' : ca;
    const unsigned char kb = IsDigit(cb) ? '0' : cb;
    if (ka != kb) return ka < kb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  const int c = NaturalCompare(a, b);
  if (c != 0) return c < 0;
  return a < b;  // std::string compares bytes as unsigned char
}

}  // namespace ovix
