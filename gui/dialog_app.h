#pragma once
// The dialog-mode application, the code of the dialog module's entry point.

#include <wx/app.h>

#include "gui/dialog_module.h"

namespace ovix {

/// Its OnInit runs the dialog to its end and returns false, so the toolkit's
/// main loop never starts.
class qtvrGUIApp : public wxApp {
 public:
  explicit qtvrGUIApp(const DialogStart& start) : m_start(start) {}
  bool OnInit() override;
  /// Shows the main dialog modally until the user closes it.
  static void StartGUI(const DialogStart& start);

 private:
  DialogStart m_start;
};

/// The dialog's whole run, as DialogModule::run.
int RunDialog(int argc, char** argv, const DialogStart& start);

}  // namespace ovix
