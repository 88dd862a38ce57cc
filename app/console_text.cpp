#include "app/console_text.h"

#include <climits>

#include "app/stop_signals.h"

namespace ovix {

void WaitForEnter(std::FILE* in) {
  // A stop signal that came before the wait ends it at once (the read below
  // would not see it).
  if (StopToken().IsCancelled()) return;
  // The end of input, a read error and a signal (EINTR: the handlers do not
  // restart reads) all end the wait as a line feed does.
  for (int c = std::fgetc(in); c != '\n' && c != EOF; c = std::fgetc(in)) {
  }
}

std::int32_t ParseRows(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!saturated) value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) saturated = true;
  }
  if (negative) value = -value;
  if (saturated || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace ovix
