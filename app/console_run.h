#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/conversion.h"
#include "program/exit_status.h"

namespace ovix {

/// Where the console run talks.
struct ConsoleStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
};

/// The dialog was to open, and no display could be opened.
constexpr ExitStatus kExitNoDisplay = kExitTrouble;
/// A wrong option or value: nothing was written, and no dialog opened.
constexpr ExitStatus kExitUsage = kExitTrouble;

/// The console conversion of `directory` into `outputPath`, with its messages
/// and the waits for Enter. Returns the exit status: 0 after a written movie,
/// kExitUsage (before anything is written, and without a wait) for a width
/// wider than the first photo, 1 on every other failure.
int RunConsoleConversion(std::uint32_t rows, const std::string& directory,
                         const std::string& outputPath, const ConsoleStreams& io,
                         const ConversionOptions& options = {});

}  // namespace ovix
