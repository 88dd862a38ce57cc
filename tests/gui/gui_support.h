#pragma once
// Helpers of the dialog tests: letting the toolkit handle what is pending,
// sending the events a user's click sends, and hearing which files the
// preview pane opens.

#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

class wxHtmlWindow;

namespace ovix::test {

/// Lets the toolkit handle pending events and window-system replies for
/// about `ms` milliseconds: for what the window system does in its own time
/// (mapping a shown window, giving it the focus).
void Settle(int ms = 200);

/// Sends `window` the event a user's click or edit sends: wxEVT_BUTTON for a
/// button, wxEVT_CHECKBOX for a check box (after ticking it as `ticked`),
/// wxEVT_SPINCTRL for a spin control (after setting it to `value`).
void Click(wxWindow* window);
void Tick(wxWindow* checkBox, bool ticked);
void SetSpin(wxWindow* spinCtrl, int value);

/// Lets the toolkit handle events, waiting for each next one, until `done`
/// holds. A `done` that never holds ends the test by ctest's timeout.
void SettleUntil(const std::function<bool()>& done);

/// Records every location that the toolkit's file system is asked to open
/// (the preview pane loads its pictures through it), while the object lives.
/// The files are still opened as usual.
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

/// The image index of each thumbnail location in `urls`, in order; -1 for
/// any other location.
std::vector<int> ShownImages(const std::vector<std::string>& urls);

/// The preview's page as the pane draws it, whole, and the top left corner
/// of each 100 x 100 picture on it, in page order.
struct DrawnPage {
  wxImage image;
  std::vector<wxPoint> pictures;
};
DrawnPage DrawPage(wxHtmlWindow* pane);

/// What a picture of a drawn page shows.
enum class Picture { kImage, kRefused, kPending };
/// The picture at `corner`, and in `colour` the colour of its background.
Picture ReadPicture(const wxImage& page, wxPoint corner, wxColour* colour);

/// Collects the warnings and errors logged on the main thread while it lives.
class LogRecorder : public wxLog {
 public:
  LogRecorder();
  ~LogRecorder() override;
  std::vector<std::string> messages;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

 private:
  wxLog* m_previous;
};

}  // namespace ovix::test
