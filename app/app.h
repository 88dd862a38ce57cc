#pragma once
// The program: the choice between console and dialog mode, and how the
// process ends. The dialog is a module (gui/dialog_module.h), loaded only
// when it opens.

namespace ovix {

/// The whole program: `ovix` opens the dialog, `ovix DIR ROWS` converts DIR.
/// Returns the exit status.
int RunOvix(int argc, char** argv);

}  // namespace ovix
