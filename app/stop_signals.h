#pragma once
// The stop signals: SIGINT, SIGTERM and SIGHUP ask the program to stop, which
// cancels a conversion between two frames so that it cleans up after itself;
// the process then ends by that signal.

#include "convert/cancellation.h"

namespace ovix {

/// The program's one cancellation token. Only the signal handler sets it.
CancellationToken& StopToken();

/// Installs the handlers. With `oncePerSignal`, each handler gives way after
/// its first signal, so that a second one ends the process at once.
void InstallSignalHandlers(bool oncePerSignal);

/// Ends the process as the stop signal would have, if one came.
void EndWithStopSignal();

}  // namespace ovix
