#pragma once
// The dialog's questions to the user, behind an interface so that tests can
// answer them without a person.

#include <wx/string.h>

#include <optional>
#include <string>

class wxWindow;

namespace ovix {

class SettingsDialog;

/// `text` -- a message holding file names, which are bytes -- as the dialog
/// shows it: as PrintableText writes it out.
wxString ShownText(const std::string& text);

/// The kind of a box that ovix adds to the dialog's own: its icon.
enum class Notice { kError, kWarning, kInformation };

class Prompts {
 public:
  virtual ~Prompts() = default;
  /// The directory the user picked, or nothing when the picker was cancelled.
  virtual std::optional<wxString> PickDirectory(wxWindow* parent) = 0;
  /// The file the user chose to write the movie to, starting from `current`
  /// (may be empty), or nothing when the picker was cancelled.
  virtual std::optional<wxString> PickOutputFile(wxWindow* parent, const wxString& current) = 0;
  /// Shows `message` in a modal box and returns when the user has closed it:
  /// the dialog's own boxes, with the toolkit's caption and icon.
  virtual void ShowMessage(wxWindow* parent, const wxString& message) = 0;
  /// Shows `message` in a modal box titled "ovix" with the icon of `kind`:
  /// the boxes ovix adds (a failure, a setting that is wrong, the web page).
  virtual void ShowNotice(wxWindow* parent, const wxString& message, Notice kind) = 0;
  /// Asks `question` in a modal box titled "ovix" with Yes and No; true for Yes.
  virtual bool Ask(wxWindow* parent, const wxString& question) = 0;
  /// Opens `url` in the user's web browser.
  virtual void OpenInBrowser(const wxString& url) = 0;
  /// Lets the user edit the settings in `dialog`; true when they were
  /// accepted with OK (which takes only settings that hold together).
  virtual bool EditSettings(SettingsDialog& dialog) = 0;
};

/// The toolkit's directory picker and message box. The picker starts where
/// the user picked last.
class ToolkitPrompts : public Prompts {
 public:
  std::optional<wxString> PickDirectory(wxWindow* parent) override;
  std::optional<wxString> PickOutputFile(wxWindow* parent, const wxString& current) override;
  void ShowMessage(wxWindow* parent, const wxString& message) override;
  void ShowNotice(wxWindow* parent, const wxString& message, Notice kind) override;
  bool Ask(wxWindow* parent, const wxString& question) override;
  void OpenInBrowser(const wxString& url) override;
  bool EditSettings(SettingsDialog& dialog) override;

 private:
  wxString m_lastDirectory;
};

}  // namespace ovix
