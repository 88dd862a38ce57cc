#include "app/console_text.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <initializer_list>

#include "program/stop_signals.h"

namespace ovix {

void WaitForEnter(int fd) {
  // The stop signals stay blocked except inside ppoll, which unblocks them
  // atomically: a signal that comes at any moment of the wait ends it, even
  // one that comes just before the wait would block.
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  pollfd input{fd, POLLIN, 0};
  char c = 0;
  // The end of input, a read error and a stop signal all end the wait as a
  // line feed does. One byte at a time, so that nothing after the line is read.
  while (!StopToken().IsCancelled()) {
    if (ppoll(&input, 1, nullptr, &previous) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
