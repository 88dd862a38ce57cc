/*
 * Sorts an argument list into options and other arguments in one left-to-right pass, looking
 * options up in the caller's table. The first wrong option ends the pass and is recorded in the
 * result, from which ProblemText builds the message. Option names in the result are views of the
 * text behind the table's entries, which must outlive it; values and arguments are copies.
 */
#include "program/options.h"

#ifndef OVIX_VERSION
#define OVIX_VERSION "unknown"
#endif

namespace ovix {

namespace {

const KnownOption* Find(const std::vector<KnownOption>& known, std::string_view name) {
  for (const KnownOption& option : known)
    if (option.name == name) return &option;
  return nullptr;
}

const KnownOption* FindShort(const std::vector<KnownOption>& known, char shortName) {
  for (const KnownOption& option : known)
    if (option.shortName != '\0' && option.shortName == shortName) return &option;
  return nullptr;
}

}  // namespace

std::string CommandLine::ProblemText() const {
  switch (problem) {
    case Problem::None:
      return {};
    case Problem::UnknownOption:
      return "unknown option " + wrong;
    case Problem::MissingValue:
      return wrong + " needs " + std::string(missing);
  }
  return {};
}

CommandLine ReadCommandLine(const std::vector<std::string>& args,
                            const std::vector<KnownOption>& known, SingleDash singleDash) {
  CommandLine line;
  const auto fail = [&line](CommandLine::Problem problem, const std::string& arg) {
    line.problem = problem;
    line.wrong = arg;
    return line;
  };
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool dash = arg.size() >= 2 && arg[0] == '-';
    const bool doubleDash = dash && arg[1] == '-';
    // With KnownOnly, "-h" is an option if the table has 'h', while "-3" or "-90:90" becomes an
    // argument.
    const bool knownShort = !doubleDash && arg.size() == 2 && FindShort(known, arg[1]);
    if (optionsEnd || !dash ||
        (!doubleDash && (singleDash == SingleDash::Argument ||
                         (singleDash == SingleDash::KnownOnly && !knownShort)))) {
      line.arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const KnownOption* option = nullptr;
    if (!doubleDash) {
      // Short names are not bundled: under SingleDash::Option, "-xy" ends as an unknown option.
      option = arg.size() == 2 ? FindShort(known, arg[1]) : nullptr;
    } else {
      const std::string_view body = std::string_view(arg).substr(2);
      const std::size_t equals = body.find('=');
      // "--pan=0:180" splits at the first '=' into "pan" and "0:180", and "--pan=" gives an empty
      // value, not a missing one. A switch written "--zoom=1" is looked up below as "zoom=1".
      const KnownOption* valued =
          equals == std::string_view::npos ? nullptr : Find(known, body.substr(0, equals));
      if (valued && !valued->valueName.empty()) {
        line.options.push_back({valued->name, std::string(body.substr(equals + 1))});
        continue;
      }
      option = Find(known, body);
    }
    // From here a short and a long option read alike: a switch stands
    // alone, an option with a value takes the next argument.
    if (!option) return fail(CommandLine::Problem::UnknownOption, arg);
    if (option->valueName.empty()) {
      line.options.push_back({option->name, {}});
      continue;
    }
    if (i + 1 == args.size()) {
      // Set before the call, since fail returns a copy of line.
      line.missing = option->valueName;
      return fail(CommandLine::Problem::MissingValue, arg);
    }
    // The next argument is taken whatever it looks like, even "--" or "-90:90"; the increment
    // keeps the loop from reading it again.
    line.options.push_back({option->name, args[++i]});
  }
  return line;
}

std::string VersionText(std::string_view program) {
  return std::string(program) +
         " " OVIX_VERSION
         "\n"
         "Copyright (C) 2026 ovix developers\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace ovix
