#pragma once
// Helpers of the dialog tests: letting the toolkit handle what is pending,
// sending the events a user's click sends, and hearing which files the
// preview pane opens.

#include <wx/filesys.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace ovix::test {

/// Lets the toolkit handle pending events and window-system replies for
/// about `ms` milliseconds.
void Settle(int ms = 200);

/// Sends `window` the event a user's click or edit sends: wxEVT_BUTTON for a
/// button, wxEVT_CHECKBOX for a check box (after ticking it as `ticked`),
/// wxEVT_SPINCTRL for a spin control (after setting it to `value`).
void Click(wxWindow* window);
void Tick(wxWindow* checkBox, bool ticked);
void SetSpin(wxWindow* spinCtrl, int value);

/// Records every "file:" location that the toolkit's file system is asked to
/// open (the preview pane loads its images through it), while the object
/// lives. The files are still opened as usual.
class OpenedFiles {
 public:
  OpenedFiles();
  ~OpenedFiles();
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  /// The locations asked for since the last Take, in order; clears the record.
  std::vector<std::string> Take();

 private:
  wxFileSystemHandler* m_handler;
};

}  // namespace ovix::test
