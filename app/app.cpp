#include "app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/console_run.h"
#include "app/console_text.h"
#include "collect/dir_walk.h"
#include "convert/conversion.h"
#include "gui/dialog_module.h"
#include "program/modules.h"
#include "program/options.h"
#include "program/stop_signals.h"

namespace ovix {

namespace {

// A standard stream that the caller closed (ovix DIR ROWS >&-) would hand
// its number to the next file opened -- the movie, or an image -- and
// the messages would be written into that file. Hold each closed one with
// /dev/null instead.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// OVIX_WORKERS=N runs the console conversion with N worker threads instead of
// one per usable core: a knob for measuring, which changes nothing in the
// movie. A value that is not a number from 1 to kMaxWorkers is refused with a
// warning and the default used.
constexpr unsigned long kMaxWorkers = 1024;

unsigned WorkersFromEnvironment() {
  const char* text = std::getenv("OVIX_WORKERS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const bool digits = *text >= '0' && *text <= '9';  // strtoul would take "-1" and " 1"
  const unsigned long n = std::strtoul(text, &end, 10);
  if (!digits || *end != '\0' || n < 1 || n > kMaxWorkers) {
    Print(stderr, "ovix: OVIX_WORKERS must be a number from 1 to " + std::to_string(kMaxWorkers) +
                      "; using one worker per core\n");
    return 0;
  }
  return static_cast<unsigned>(n);
}

int RunConsole(const std::string& directory, std::uint32_t rows,
               const MovieSettings& settings) {
  // The toolkit's decoders are loaded only when a photo needs them
  // (frames/decoder_modules.h).
  ConversionOptions options;
  options.settings = settings;
  options.workers = WorkersFromEnvironment();
  options.cancellation = &StopToken();
  // A movie renamed into place is a success, also when a signal ends the
  // wait for Enter after it.
  return EndRun(RunConsoleConversion(rows, directory, OutputPathFor(directory, settings), {}, options));
}

int RunDialog(int argc, char** argv, const MovieSettings& settings) {
  std::string reason;
  const auto* dialog = LoadModule<DialogModule>(kDialogModuleFile, kDialogModuleVersion, &reason);
  if (dialog == nullptr) {
    Print(stderr, "ovix: the dialog cannot be loaded: " + PrintableText(reason) + "\n");
    return kExitTrouble;
  }
  // A timer in the dialog polls the stop token and closes it; each handler
  // gives way after its first signal, so that should the dialog not answer,
  // a second Ctrl-C ends the process at once.
  InstallSignalHandlers(true);
  DialogStart start;
  start.settings = &settings;
  start.stop = &StopToken();
  const int status = dialog->run(argc, argv, start);
  if (status == kExitOk) EndWithStopSignal();
  return status;
}

}  // namespace

int RunOvix(int argc, char** argv) {
  HoldClosedStandardStreams();
  InstallSignalHandlers(false);
  const OvixCommand command = ReadOvixCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case OvixCommand::Action::Help:
      Print(stdout, OvixHelp());
      return kExitOk;
    case OvixCommand::Action::Version:
      Print(stdout, VersionText("ovix"));
      return kExitOk;
    case OvixCommand::Action::Usage:
      // Nothing is written and no dialog opens.
      Print(stderr,
            "ovix: " + PrintableText(command.message) + "\nTry 'ovix --help' for the options.\n");
      return kExitUsage;
    case OvixCommand::Action::Run:
      break;
  }
  const std::vector<std::string>& arguments = command.arguments;
  const MovieSettings& settings = command.settings;
  if (arguments.empty()) {
    Print(stdout, "Starting GUI...\n\n");
    return RunDialog(argc, argv, settings);
  }
  if (arguments.size() != 2) {
    Print(stdout, "Invalid amount of parameters.\nStarting GUI...\n\n");
    return RunDialog(argc, argv, settings);
  }
  if (!IsDirectory(arguments[0])) {
    Print(stdout, "Given path is not a valid directory.\nStarting GUI...\n\n");
    return RunDialog(argc, argv, settings);
  }
  const std::int32_t rows = ParseRows(arguments[1]);
  if (rows == 0) {
    Print(stdout, "Number of rows is not a valid number.\nStarting GUI...\n\n");
    return RunDialog(argc, argv, settings);
  }
  // A negative count arrives as a large unsigned one, which no image count
  // is a multiple of.
  return RunConsole(arguments[0], static_cast<std::uint32_t>(rows), settings);
}

}  // namespace ovix
