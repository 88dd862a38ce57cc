#pragma once
// The command line of ovix: the movie's settings as options, before or after
// DIR and ROWS, and what the line asks for.

#include <string>
#include <vector>

#include "convert/movie_settings.h"

namespace ovix {

struct OvixCommand {
  enum class Action {
    Run,      // convert (exactly two arguments) or open the dialog (any other count)
    Help,     // --help
    Version,  // --version
    Usage,    // a wrong option or value: nothing is to be done
  };
  Action action = Action::Run;
  MovieSettings settings;
  /// The arguments that are not options, in the order given.
  std::vector<std::string> arguments;
  /// For Usage: what is wrong, naming the option and the value.
  std::string message;
};

/// Reads `args` (without the program name). Every option is read and checked
/// before anything is done; with DIR and ROWS given, ROWS takes part in the
/// checks (a tilt range of one angle needs one row).
OvixCommand ReadOvixCommandLine(const std::vector<std::string>& args);

/// What --help prints.
std::string OvixHelp();

}  // namespace ovix
