#pragma once
// The stop signals of the programs: SIGINT, SIGTERM and SIGHUP ask the
// program to stop. Their handler sets the program's one cancellation token,
// which the work polls between files and frames, so that it removes what it
// began; the process then ends by that signal.

#include "convert/cancellation.h"

namespace ovix {

/// The program's one cancellation token. Only the signal handler sets it.
CancellationToken& StopToken();

/// Installs the handlers. A signal that the caller ignores (nohup) stays
/// ignored. With `oncePerSignal`, each handler gives way after its first
/// signal, so that a second one ends the process at once. A file size limit
/// (SIGXFSZ) and a closed pipe (SIGPIPE) are ignored too, so that they show
/// as failed writes (EFBIG, EPIPE), which remove what the work began, rather
/// than killing the process.
void InstallSignalHandlers(bool oncePerSignal);

/// Ends the process as the stop signal would have, if one came; returns if
/// none did.
void EndWithStopSignal();

}  // namespace ovix
