/*
 * Puts the dialogs' questions to the user in the toolkit's own modal boxes, and turns message text
 * into what those boxes can show. The only state kept between calls is the directory picked last.
 */
#include "gui/prompts.h"

#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "convert/messages.h"
#include "gui/settings_dialog.h"

namespace ovix {

// File names may hold any bytes while FromUTF8 needs valid UTF-8, so PrintableText has to come
// first.
wxString ShownText(const std::string& text) { return wxString::FromUTF8(PrintableText(text)); }

std::optional<wxString> ToolkitPrompts::PickDirectory(wxWindow* parent) {
  // Neither wxDD_DIR_MUST_EXIST nor wxDD_CHANGE_DIR: picking a directory
  // leaves the working directory alone.
  wxDirDialog picker(parent, _("Select directory"), m_lastDirectory, wxDD_DEFAULT_STYLE,
                     wxDefaultPosition, wxDefaultSize, "wxDirDialog");
  if (picker.ShowModal() != wxID_OK) return std::nullopt;
  // Stored only after OK, so a cancelled picker leaves the next starting directory unchanged.
  m_lastDirectory = picker.GetPath();
  return m_lastDirectory;
}

void ToolkitPrompts::ShowMessage(wxWindow*, const wxString& message) { wxMessageBox(message); }

bool ToolkitPrompts::Ask(wxWindow* parent, const wxString& question) {
  return wxMessageBox(question, wxMessageBoxCaptionStr, wxYES_NO | wxCENTRE, parent) == wxYES;
}

void ToolkitPrompts::OpenInBrowser(const wxString& url) {
  if (!wxLaunchDefaultBrowser(url)) wxMessageBox("No web browser could be opened for\n" + url);
}

bool ToolkitPrompts::EditSettings(SettingsDialog& dialog) { return dialog.ShowModal() == wxID_OK; }

}  // namespace ovix
