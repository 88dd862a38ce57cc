#pragma once
// ovix-inspect's command line: options, one report per movie, the exit status.

#include <ostream>
#include <string>
#include <vector>

#include "program/exit_status.h"

namespace ovix {

/// Exit statuses.
constexpr int kInspectValid = kExitOk;          // every file is a valid object movie
constexpr int kInspectProblems = kExitFailure;  // a movie with problems, or not an object movie
constexpr int kInspectUnreadable =
    kExitTrouble;  // not QuickTime at all, unreadable, or a usage error

/// Runs ovix-inspect on `args` (without the program name), writing reports to
/// `out` and errors to `errors`; returns the exit status, the worst of all files.
int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors);

}  // namespace ovix
