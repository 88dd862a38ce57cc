#pragma once
// The stop signals of the programs: SIGINT, SIGTERM and SIGHUP ask the
// program to stop. Their handler sets the program's one cancellation token,
// which the work polls between files and frames, so that it removes what it
// began; the process then ends by that signal. Once a run has put its output
// in place (the rename decides), it has succeeded, and a signal that comes
// after changes nothing: the run ends with status 0 and its last message.

#include "program/cancellation.h"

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

/// What a program's main returns once its work is over: `status` when it is
/// kExitOk, for the output is then in place whatever signal came after;
/// otherwise the process first ends by the stop signal, if one came.
int EndRun(int status);

}  // namespace ovix
