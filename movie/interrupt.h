#pragma once
// A process-wide request to stop a conversion early (set from a signal
// handler). Long loops poll it between frames and between writes.

namespace ovix {

/// Async-signal-safe.
void RequestInterrupt(int signal);
bool InterruptRequested();
/// The signal that asked for the stop, or 0.
int InterruptSignal();

}  // namespace ovix
