#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/conversion.h"

namespace ovix {

/// Where the console run talks.
struct ConsoleStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
};

/// Exit statuses of the program.
enum ExitStatus : int { kExitSuccess = 0, kExitFailure = 1, kExitNoDisplay = 2 };

/// The console conversion of `directory` into `outputPath`, with its messages
/// and the waits for Enter. Returns the exit status: 0 after a written movie, 1
/// on every failure.
int RunConsoleConversion(std::uint32_t rows, const std::string& directory,
                         const std::string& outputPath, const ConsoleStreams& io,
                         ConversionOptions options = {});

}  // namespace ovix
