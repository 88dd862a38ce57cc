#pragma once
// The exit statuses the three programs share. Each program's man page says
// which of them it uses, and for what; the names here only give the numbers
// one meaning across the programs.

namespace ovix {

enum ExitStatus : int {
  /// The work was done, or help or the version was asked for.
  kExitOk = 0,
  /// The work failed, and nothing half-done is left behind; for ovix-inspect,
  /// a movie with problems.
  kExitFailure = 1,
  /// The work could not begin: a wrong command line (all three), a file that
  /// is not QuickTime at all (ovix-inspect), no display for the dialog (ovix).
  kExitTrouble = 2,
};
// A stop signal before the output is put in place ends the process by that
// signal instead of with a status (EndRun), so that the caller sees it: a
// shell shows 128 + N. One that comes after leaves the status 0.

}  // namespace ovix
