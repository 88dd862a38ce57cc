/*
 * Turns the argument list into one OvixCommand that says what to do and with which settings. The
 * table behind Settings() drives both the accepted options and the help text, so an entry added
 * there appears in both. Reading goes from syntax errors, to help and version, to applying the
 * values, to a check of the settings together. The first problem found ends the reading as Usage.
 */
#include "app/command_line.h"

#include "app/console_text.h"
#include "program/options.h"

namespace ovix {

namespace {

std::vector<KnownOption> OvixOptions() {
  std::vector<KnownOption> known;
  for (const Setting& setting : Settings()) known.emplace_back(setting.option, setting.valueName);
  // These two are not in the settings table, so ReadOvixCommandLine has to deal with them before
  // it looks any name up there.
  known.emplace_back("help");
  known.emplace_back("version");
  return known;
}

OvixCommand Usage(OvixCommand command, std::string message) {
  command.action = OvixCommand::Action::Usage;
  command.message = std::move(message);
  return command;
}

}  // namespace

OvixCommand ReadOvixCommandLine(const std::vector<std::string>& args) {
  // "-3" is a row count, as it always was.
  const CommandLine line = ReadCommandLine(args, OvixOptions(), SingleDash::Argument);
  OvixCommand command;
  command.arguments = line.arguments;
  if (!line.ok()) return Usage(std::move(command), line.ProblemText());
  // A pass of its own, before any value is applied, so that a value apply would refuse cannot hide
  // a request for help. Of --help and --version, the one given first wins.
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
    // The lookup is used without a null test: it relies on the names accepted above coming from
    // Settings(), help and version having returned already.
    const std::string message = FindSetting(option.name)->apply(option.value, &command.settings);
    if (!message.empty()) return Usage(std::move(command), message);
  }
  // The row count, when the line converts and it is one.
  std::uint32_t rows = 0;
  // Zero tells CheckSettings that no row count is known. "DIR 3" passes 3; "DIR -3", "DIR x" and a
  // lone DIR pass 0 and are not refused here for their count.
  if (command.arguments.size() == 2) {
    const std::int32_t given = ParseRows(command.arguments[1]);
    if (given > 0) rows = static_cast<std::uint32_t>(given);
  }
  const std::string message = CheckSettings(command.settings, rows);
  if (!message.empty()) return Usage(std::move(command), message);
  return command;
}

std::string OvixHelp() {
  std::string text =
      "Usage: ovix [OPTION]... DIR ROWS\n"
      "Converts the photos in DIR, taken in ROWS rows of equally many, into the\n"
      "QuickTime VR object movie DIR/output.mov. With any other number of\n"
      "arguments, opens the dialog, set as the options say.\n"
      "\n"
      "Options (angles in degrees):\n";
  const auto line = [&text](std::string head, std::string_view help) {
    head = "  " + head;
    // Help texts start at column 26, or one space after a longer head: 8 characters are padded to
    // 26, 30 to 31.
    head.resize(std::max<std::size_t>(head.size() + 1, 26), ' ');
    text += head + std::string(help) + "\n";
  };
  for (const Setting& setting : Settings())
    line("--" + std::string(setting.option) +
             (setting.valueName.empty() ? "" : " " + std::string(setting.valueName)),
         setting.help);
  line("--help", "print this help and exit");
  line("--version", "print the version and exit");
  text +=
      "\n"
      "Examples:\n"
      "  ovix --pan 0:180 statue 1\n"
      "      a half turn in one row, which stops at its ends\n"
      "  ovix --width 1600 camera 3\n"
      "      camera photos in three rows, the frames scaled to 1600 pixels wide\n";
  return text;
}

}  // namespace ovix
