#include "gui/prompts.h"

#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "convert/messages.h"

namespace ovix {

wxString ShownText(const std::string& text) { return wxString::FromUTF8(PrintableText(text)); }

std::optional<wxString> ToolkitPrompts::PickDirectory(wxWindow* parent) {
  // Neither wxDD_DIR_MUST_EXIST nor wxDD_CHANGE_DIR: picking a directory
  // leaves the working directory alone.
  wxDirDialog picker(parent, _("Select directory"), m_lastDirectory, wxDD_DEFAULT_STYLE,
                     wxDefaultPosition, wxDefaultSize, "wxDirDialog");
  if (picker.ShowModal() != wxID_OK) return std::nullopt;
  m_lastDirectory = picker.GetPath();
  return m_lastDirectory;
}

void ToolkitPrompts::ShowMessage(wxWindow*, const wxString& message) { wxMessageBox(message); }

}  // namespace ovix
