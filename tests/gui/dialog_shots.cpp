// Shows the main dialog in one of the states the screenshots of README.md
// show, until it is closed:
//   dialog_shots empty
//   dialog_shots browsed DIR      after a Browse of DIR
//   dialog_shots help DIR         the same, with the help shown
//   dialog_shots settings DIR     the same, with the settings dialog over it
//   dialog_shots refused DIR      the same, with the box that refuses a value

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>

#include "frames/toolkit_decode.h"
#include "gui/main_dialog.h"
#include "gui/settings_dialog.h"
#include "gui/scripted_prompts.h"

namespace {

class ShotsApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) return false;
    const wxString state = argv[1];
    ovix::InstallToolkitDecoders();
    // The log's box would cover the dialog in the picture.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    ovix::test::ScriptedPrompts prompts;
    ovix::qtvrGUIDialog dialog(nullptr, wxID_ANY, prompts);
    if (state != "empty" && argc >= 3) {
      prompts.WillPick(argv[2]);
      wxCommandEvent click;
      dialog.OnBrowseClick(click);
      if (state == "help") dialog.OnHelpToggleClick(click);
    }
    for (const wxString& message : prompts.messages)
      std::fprintf(stderr, "%s\n", message.utf8_str().data());
    if (state == "refused") {
      // The toolkit's own box, as a user sees it, over a pan range too wide.
      ovix::ToolkitPrompts boxes;
      dialog.Show();
      ovix::SettingsDialog edit(&dialog, ovix::MovieSettings(), 1, dialog.ImagePaths(),
                                {"flip-pan", "flip-tilt"}, boxes);
      static_cast<wxTextCtrl*>(edit.Control("pan"))->SetValue("0:400");
      edit.Show();
      edit.TransferDataFromWindow();  // until the box is closed
      return false;
    }
    if (state == "settings") {
      // As the console's --pan 0:180 --quality 70 leave it, over the main dialog.
      ovix::MovieSettings settings;
      settings.object.minPan = 0;
      settings.object.maxPan = 180;
      settings.quality = 70;
      dialog.Show();
      ovix::SettingsDialog edit(&dialog, settings, 1, dialog.ImagePaths(),
                                {"flip-pan", "flip-tilt"}, prompts);
      edit.ShowModal();
      return false;
    }
    dialog.ShowModal();
    return false;
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ShotsApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
