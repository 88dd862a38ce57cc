#pragma once
// The application: the choice between console and dialog mode, and how the
// process ends.

#include <wx/app.h>

namespace ovix {

/// The dialog-mode application. Its OnInit runs the dialog to its end and
/// returns false, so the toolkit's main loop never starts.
class qtvrGUIApp : public wxApp {
 public:
  bool OnInit() override;
  /// Shows the main dialog modally until the user closes it.
  static void StartGUI();
};

/// The whole program: `ovix` opens the dialog, `ovix DIR ROWS` converts DIR.
/// Returns the exit status.
int RunOvix(int argc, char** argv);

}  // namespace ovix
