/*
 * Turns the argument list into an OvixCommand and builds the help text, both from the table that
 * Settings() returns. Reading goes through a fixed order: split the line into options and
 * arguments, answer help or version, apply each setting, then check the settings together with the
 * row count. The first problem found ends the reading with the Usage action and its message.
 * Nothing is printed or opened here; the caller acts on the result.
 */
#include "app/command_line.h"

#include "app/console_text.h"
#include "program/options.h"

namespace ovix {

namespace {

// The options with a short form: only these single-dash arguments are
// options, every other ("-3", "-x") stays an ordinary argument.
char ShortName(std::string_view option) {
  if (option == "output") return 'o';
  if (option == "help") return 'h';
  if (option == "version") return 'V';
  // The null character means no short form, and HelpHead relies on its testing as false.
  return '\0';
}

std::vector<KnownOption> OvixOptions() {
  std::vector<KnownOption> known;
  for (const Setting& setting : Settings())
    known.emplace_back(setting.option, setting.valueName, ShortName(setting.option));
  // These two have no entry to apply, so ReadOvixCommandLine must return on them before its loop
  // that looks names up with FindSetting.
  known.emplace_back("help", std::string_view(), ShortName("help"));
  known.emplace_back("version", std::string_view(), ShortName("version"));
  return known;
}

// "  -o, --output FILE" or "  --pan MIN:MAX", as --help lists an option.
std::string HelpHead(std::string_view option, std::string_view valueName) {
  std::string head = "  ";
  if (const char s = ShortName(option)) head += std::string("-") + s + ", ";
  head += "--" + std::string(option);
  if (!valueName.empty()) head += " " + std::string(valueName);
  return head;
}

// Takes the command by value and hands it back, so the arguments and the settings applied so far
// stay in it.
OvixCommand Usage(OvixCommand command, std::string message) {
  command.action = OvixCommand::Action::Usage;
  command.message = std::move(message);
  return command;
}

}  // namespace

OvixCommand ReadOvixCommandLine(const std::vector<std::string>& args) {
  // "-3" is a row count, as it always was; only -h, -V and -o are options.
  const CommandLine line = ReadCommandLine(args, OvixOptions(), SingleDash::KnownOnly);
  OvixCommand command;
  command.arguments = line.arguments;
  // A malformed line wins over --help and --version, since this comes before the search for them.
  if (!line.ok()) return Usage(std::move(command), line.ProblemText());
  // Whichever of the two comes first on the line decides, and the values of other options are then
  // not applied.
  for (const GivenOption& option : line.options) {
    if (option.name == "help") {
      command.action = OvixCommand::Action::Help;
      return command;
    }
    if (option.name == "version") {
      command.action = OvixCommand::Action::Version;
      return command;
    }
  }
  for (const GivenOption& option : line.options) {
    const std::string message = FindSetting(option.name)->apply(option.value, &command.settings);
    if (!message.empty()) return Usage(std::move(command), message);
  }
  // The row count, when the line converts and it is one.
  std::uint32_t rows = 0;
  // Zero stands for an unknown row count: "abc" parses to 0 and "-3" to a negative number, and
  // both leave it at 0.
  if (command.arguments.size() == 2) {
    const std::int32_t given = ParseRows(command.arguments[1]);
    if (given > 0) rows = static_cast<std::uint32_t>(given);
  }
  // Runs after the loop, so that it sees the final settings whatever the order of the options.
  const std::string message = CheckSettings(command.settings, rows);
  if (!message.empty()) return Usage(std::move(command), message);
  return command;
}

std::string OvixHelp() {
  std::string text =
      "Usage: ovix [OPTION]... DIR ROWS\n"
      "Converts the photos in DIR, taken in ROWS rows of equally many, into the\n"
      "QuickTime VR object movie DIR/output.mov. The photos are the files under\n"
      "DIR whose names end in .png .bmp .jpg .gif .tif .tga or .xpm, in lower\n"
      "case, in name order, subdirectories first. With any other number of\n"
      "arguments, opens the dialog, set as the options say.\n"
      "\n"
      "Options (angles in degrees):\n";
  const auto line = [&text](std::string head, std::string_view help) {
    // Help starts at column 26, or one space after a longer head: "  --pan MIN:MAX" has 15
    // characters and gets 11 spaces.
    head.resize(std::max<std::size_t>(head.size() + 1, 26), ' ');
    text += head + std::string(help) + "\n";
  };
  for (const Setting& setting : Settings())
    line(HelpHead(setting.option, setting.valueName), setting.help);
  line(HelpHead("help", {}), "print this help and exit");
  line(HelpHead("version", {}), "print the version and exit");
  text +=
      "\n"
      "When the movie is written, or the conversion fails, ovix waits for Enter\n"
      "before it ends; with </dev/null it ends at once. Exit status: 0 when the\n"
      "movie was written, 1 when it was not, 2 for a wrong option or value or\n"
      "when the dialog finds no display.\n"
      "\n"
      "Examples:\n"
      "  ovix --pan 0:180 statue 1\n"
      "      a half turn in one row, which stops at its ends\n"
      "  ovix --width 1600 camera 3\n"
      "      camera photos in three rows, the frames scaled to 1600 pixels wide\n"
      "  ovix --any-case -o vase.mov /media/card/DCIM/100CANON 2 </dev/null\n"
      "      photos named IMG_0001.JPG, the movie vase.mov here, no wait for Enter\n";
  return text;
}

}  // namespace ovix
