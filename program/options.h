#pragma once
// The command line of the programs: options and the other arguments, in the
// order given. An argument that starts with "--" is an option; one that takes
// a value has it in the next argument or after '='. "--" ends the options.
// Options may come before, between and after the other arguments.

#include <string>
#include <string_view>
#include <vector>

namespace ovix {

/// One option a program takes.
struct KnownOption {
  /// A switch has no `valueName`; an option with a value names what it is
  /// ("a directory"), for the message when it is missing.
  constexpr KnownOption(std::string_view name, std::string_view valueName = {},
                        char shortName = '\0')
      : name(name), valueName(valueName), shortName(shortName) {}

  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty for a switch
  char shortName;              // 'h' for "-h"; a value follows as the next argument
};

/// Whether an argument such as "-x" is an option, or one of the other
/// arguments ("-3" as a count): always an option, always an argument, or an
/// option only when it is the short name of one ("-h"), else an argument. A
/// lone "-" is always one of the others.
enum class SingleDash { Option, Argument, KnownOnly };

/// An option as given, with its value.
struct GivenOption {
  std::string_view name;  // the option's name
  std::string value;      // empty for a switch
};

struct CommandLine {
  /// Options in the order given, up to the first wrong one.
  std::vector<GivenOption> options;
  /// The other arguments, in the order given.
  std::vector<std::string> arguments;

  enum class Problem { None, UnknownOption, MissingValue };
  /// What stopped the reading: an option that no option names (a switch given
  /// a value, "--force=1", is one), or an option that ends the command line
  /// without its value.
  Problem problem = Problem::None;
  /// The wrong argument as given.
  std::string wrong;
  /// The missing value's name, from the option.
  std::string_view missing;

  bool ok() const { return problem == Problem::None; }
  /// "unknown option ARG" or "--NAME needs VALUE", or empty.
  std::string ProblemText() const;
};

/// Reads `args` (without the program name) against `known`.
CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known, SingleDash singleDash);

/// What --version prints: "PROGRAM VERSION", then the copyright and the
/// licence, as GNU programs print them.
std::string VersionText(std::string_view program);

}  // namespace ovix
