#include "movie/interrupt.h"

#include <csignal>

namespace ovix {

namespace {
volatile std::sig_atomic_t g_signal = 0;
}

void RequestInterrupt(int signal) { g_signal = signal; }
bool InterruptRequested() { return g_signal != 0; }
int InterruptSignal() { return g_signal; }

}  // namespace ovix
