/*
 * Drives the dialogs from a test and reads back what they show. The input helpers change a
 * control's value where needed and then send its event through Send, which returns once the
 * handlers have run; work left to timers or other threads needs Settle or SettleUntil afterwards.
 * OpenedFiles and its handler share one global list of locations, which ShownImages can turn into
 * image indexes. DrawPage renders a page off screen, and ReadPicture tells images from
 * placeholders by the pixels at the corners it found.
 */
#include "gui_support.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/html/htmlwin.h>
#include <wx/spinctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <climits>
#include <cstdlib>

#include "gui/preview_page.h"

namespace ovix::test {

namespace {

// Shared by all OpenedFiles objects: creating or destroying one empties it, so two must not live
// at once.
std::vector<std::string> g_opened;

// Asked first, it records the location and leaves the opening to the others.
class RecordingHandler : public wxFileSystemHandler {
 public:
  bool CanOpen(const wxString& location) override {
    g_opened.push_back(location.ToStdString());
    // Refusing makes the file system go on to the next handler, so the file still opens as usual.
    return false;
  }
  wxFSFile* OpenFile(wxFileSystem&, const wxString&) override { return nullptr; }
};

// The file system asks its handlers in list order; the recorder goes first.
struct HandlerList : wxFileSystem {
  // The handler list is a protected static member of wxFileSystem, which only a derived type can
  // reach.
  static void PutFirst(wxFileSystemHandler* handler) { m_Handlers.Insert(handler); }
};

// The object and id are set because handlers may be bound to a window's id and may ask the event
// for its sender.
void Send(wxWindow* window, wxCommandEvent& event) {
  event.SetEventObject(window);
  event.SetId(window->GetId());
  window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

void Settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  wxEventLoop loop;
  // wxYield and the dispatching below work on the active loop, and a test runs outside the
  // application's own main loop.
  wxEventLoopActivator active(&loop);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    loop.DispatchTimeout(2);
  }
}

void SettleUntil(const std::function<bool()>& done) {
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done()) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    // The events just handled may have made it true; without this second check the loop would wait
    // up to 10 ms for nothing.
    if (done()) break;
    // Returns as soon as an event comes: from the window system, a timer, or
    // another thread's CallAfter, which wakes the loop. The period only
    // bounds how long a change that posts no event goes unseen.
    loop.DispatchTimeout(10);
  }
}

void Click(wxWindow* window) {
  wxCommandEvent event(wxEVT_BUTTON);
  Send(window, event);
}

void Tick(wxWindow* checkBox, bool ticked) {
  auto* box = static_cast<wxCheckBox*>(checkBox);
  // SetValue changes the box without sending an event, so the one a user's click would cause is
  // sent by hand.
  box->SetValue(ticked);
  wxCommandEvent event(wxEVT_CHECKBOX);
  event.SetInt(ticked ? 1 : 0);
  Send(box, event);
}

void SetSpin(wxWindow* spinCtrl, int value) {
  auto* spin = static_cast<wxSpinCtrl*>(spinCtrl);
  spin->SetValue(value);
  wxSpinEvent event(wxEVT_SPINCTRL);
  // Read back from the control, so the event carries the value it really holds even if its range
  // limited the one asked for.
  event.SetInt(spin->GetValue());
  Send(spin, event);
}

OpenedFiles::OpenedFiles() : m_handler(new RecordingHandler) {
  g_opened.clear();
  HandlerList::PutFirst(m_handler);
}

OpenedFiles::~OpenedFiles() {
  // RemoveHandler only takes the handler off the list and hands it back; deleting it is left to
  // the caller.
  delete wxFileSystem::RemoveHandler(m_handler);
  g_opened.clear();
}

std::vector<std::string> OpenedFiles::Take() {
  std::vector<std::string> opened;
  opened.swap(g_opened);
  return opened;
}

std::vector<int> ShownImages(const std::vector<std::string>& urls) {
  std::vector<int> shown;
  for (const std::string& url : urls) {
    std::uint64_t set = 0;
    std::uint32_t index = 0;
    shown.push_back(ParseThumbnailUrl(url, &set, &index) ? static_cast<int>(index) : -1);
  }
  return shown;
}

namespace {

// Walks the siblings and goes down into each one's children before the next, which yields page
// order. Only a cell without children counts, so a container that happens to be 100 x 100 is not
// taken for a picture.
void FindPictures(const wxHtmlCell* cell, std::vector<wxPoint>* corners) {
  for (; cell != nullptr; cell = cell->GetNext()) {
    if (cell->GetFirstChild() == nullptr && cell->GetWidth() == 100 && cell->GetHeight() == 100)
      corners->push_back(cell->GetAbsPos());
    FindPictures(cell->GetFirstChild(), corners);
  }
}

}  // namespace

DrawnPage DrawPage(wxHtmlWindow* pane) {
  wxHtmlContainerCell* top = pane->GetInternalRepresentation();
  DrawnPage page;
  if (top == nullptr) return page;
  wxBitmap bitmap(top->GetWidth(), top->GetHeight(), 24);
  {
    // The inner block ends the DC's hold on the bitmap before its pixels are read.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxHtmlRenderingInfo info;
    wxDefaultHtmlRenderingStyle style;
    info.SetStyle(&style);
    // The view range from 0 to INT_MAX keeps cells far down the page from being skipped as out of
    // sight.
    top->Draw(dc, 0, 0, 0, INT_MAX, info);
  }
  page.image = bitmap.ConvertToImage();
  FindPictures(top, &page.pictures);
  return page;
}

// Samples two points: (50, 20), clear of the cross, for the background, and (50, 50), where a
// refused square is dark. The greys must match exactly, and anything else counts as an image, so
// test pictures must avoid these greys.
Picture ReadPicture(const wxImage& page, wxPoint corner, wxColour* colour) {
  // A refused image's square is grey with a dark cross through its centre; a
  // pending one is plain light grey.
  const auto at = [&](int x, int y) {
    return wxColour(page.GetRed(corner.x + x, corner.y + y),
                    page.GetGreen(corner.x + x, corner.y + y),
                    page.GetBlue(corner.x + x, corner.y + y));
  };
  *colour = at(50, 20);
  const wxColour centre = at(50, 50);
  if (*colour == wxColour(0xC8, 0xC8, 0xC8) && centre == wxColour(0x70, 0x70, 0x70))
    return Picture::kRefused;
  if (*colour == wxColour(0xEE, 0xEE, 0xEE) && centre == *colour) return Picture::kPending;
  return Picture::kImage;
}

LogRecorder::LogRecorder() : m_previous(wxLog::SetActiveTarget(this)) {}

// Puts the earlier target back, so recorders must end in the reverse order of their creation.
LogRecorder::~LogRecorder() { wxLog::SetActiveTarget(m_previous); }

void LogRecorder::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
  // Lower levels are more severe, so this keeps errors and warnings and drops plain messages.
  if (level <= wxLOG_Warning) messages.push_back(msg.utf8_string());
}

}  // namespace ovix::test
