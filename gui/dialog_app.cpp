#include "gui/dialog_app.h"

#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <cstdio>

#include "convert/conversion.h"
#include "frames/decoder_modules.h"
#include "gui/main_dialog.h"
#include "gui/prompts.h"
#include "program/console_output.h"
#include "program/exit_status.h"

namespace ovix {

bool qtvrGUIApp::OnInit() {
  // The preview decodes every format; should the toolkit's decoders not load,
  // each picture that needs them says why.
  std::string reason;
  LoadToolkitDecoders(&reason);
  // What the toolkit logs in dialog mode (an image the preview cannot read,
  // for one) is shown in its own boxes.
  delete wxLog::SetActiveTarget(new wxLogGui);
  StartGUI(m_start);
  return false;
}

void qtvrGUIApp::StartGUI(const DialogStart& start) {
  ToolkitPrompts prompts;
  qtvrGUIDialog dialog(nullptr, wxID_ANY, prompts);
  ConversionOptions options;
  options.settings = *start.settings;
  options.cancellation = start.stop;
  dialog.SetConversionOptions(options);
  // A stop signal closes the dialog; a conversion under way stops first and
  // cleans up after itself.
  wxTimer stopWatch;
  const CancellationToken* stop = start.stop;
  stopWatch.Bind(wxEVT_TIMER, [&dialog, stop](wxTimerEvent&) {
    if (stop->IsCancelled() && dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  stopWatch.Start(100);
  dialog.ShowModal();
}

int RunDialog(int argc, char** argv, const DialogStart& start) {
  wxApp::SetInstance(new qtvrGUIApp(start));
  if (!wxEntryStart(argc, argv)) {
    Print(stderr,
          "ovix: the dialog needs a display, and none could be opened.\n"
          "To convert without one, run: ovix DIR ROWS\n");
    return kExitTrouble;
  }
  wxTheApp->CallOnInit();
  wxEntryCleanup();
  return kExitOk;
}

}  // namespace ovix
