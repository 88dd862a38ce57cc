#include "gui/prompts.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>
#include <wx/utils.h>

#include "convert/messages.h"
#include "gui/settings_dialog.h"

namespace ovix {

namespace {

// The title of every box that ovix adds to the dialog's own.
const char kBoxTitle[] = "ovix";

}  // namespace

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

std::optional<wxString> ToolkitPrompts::PickOutputFile(wxWindow* parent, const wxString& current) {
  const wxFileName file(current);
  wxFileDialog picker(parent, _("Write the movie to"), file.GetPath(),
                      current.empty() ? wxString("output.mov") : file.GetFullName(),
                      _("QuickTime movies (*.mov)|*.mov|All files|*"),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (picker.ShowModal() != wxID_OK) return std::nullopt;
  return picker.GetPath();
}

void ToolkitPrompts::ShowMessage(wxWindow*, const wxString& message) { wxMessageBox(message); }

void ToolkitPrompts::ShowNotice(wxWindow* parent, const wxString& message, Notice kind) {
  const long icon = kind == Notice::kError     ? wxICON_ERROR
                    : kind == Notice::kWarning ? wxICON_WARNING
                                               : wxICON_INFORMATION;
  // The toolkit's own box, drawn by the toolkit rather than by GTK, whose
  // message boxes show no icon.
  wxGenericMessageDialog box(parent, message, kBoxTitle, wxOK | wxCENTRE | icon);
  box.ShowModal();
}

bool ToolkitPrompts::Ask(wxWindow* parent, const wxString& question) {
  wxGenericMessageDialog box(parent, question, kBoxTitle, wxYES_NO | wxCENTRE | wxICON_QUESTION);
  return box.ShowModal() == wxID_YES;
}

void ToolkitPrompts::OpenInBrowser(const wxString& url) {
  if (!wxLaunchDefaultBrowser(url))
    ShowNotice(nullptr, "No web browser could be opened for\n" + url, Notice::kError);
}

bool ToolkitPrompts::EditSettings(SettingsDialog& dialog) { return dialog.ShowModal() == wxID_OK; }

}  // namespace ovix
