#include "gui/prompts.h"

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

namespace ovix {

std::optional<wxString> ToolkitPrompts::PickDirectory(wxWindow* parent) {
  wxDirDialog picker(parent, "Select directory");
  if (picker.ShowModal() != wxID_OK) return std::nullopt;
  return picker.GetPath();
}

void ToolkitPrompts::ShowMessage(wxWindow*, const wxString& message) { wxMessageBox(message); }

}  // namespace ovix
