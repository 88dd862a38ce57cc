#pragma once
// The dialog as a module (see program/modules.h): the table that the
// module's entry point returns, and what the program hands it. Only the
// module's own code uses the toolkit's GUI, so a console run never maps it.

#include <cstdint>

#include "convert/movie_settings.h"
#include "program/cancellation.h"

namespace ovix {

/// The file of the dialog module.
constexpr const char kDialogModuleFile[] = "ovix-dialog.so";
constexpr std::uint32_t kDialogModuleVersion = 1;

/// What the program hands the dialog.
struct DialogStart {
  /// The settings the dialog opens with, from the command line.
  const MovieSettings* settings = nullptr;
  /// The program's one stop token: a stop signal closes the dialog, and a
  /// conversion under way stops first.
  const CancellationToken* stop = nullptr;
};

struct DialogModule {
  std::uint32_t version;
  /// Initialises the toolkit's GUI with the program's arguments and shows the
  /// main dialog until the user closes it: kExitOk then, kExitTrouble (with
  /// its message on standard error) when no display can be opened.
  int (*run)(int argc, char** argv, const DialogStart& start);
};

}  // namespace ovix
