/*
 * Records the first stop signal, then raises the flag that gets polled.
 */
#include "convert/cancellation.h"

namespace ovix {

void CancellationToken::Cancel(int signal) noexcept {
  int none = 0;
  m_signal.compare_exchange_strong(none, signal);
  m_cancelled.store(true);
}

}  // namespace ovix
