#include "gui_support.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

namespace ovix::test {

namespace {

std::vector<std::string> g_opened;

// Asked first, it records the location and leaves the opening to the others.
class RecordingHandler : public wxFileSystemHandler {
 public:
  bool CanOpen(const wxString& location) override {
    if (GetProtocol(location) == "file") g_opened.push_back(location.ToStdString());
    return false;
  }
  wxFSFile* OpenFile(wxFileSystem&, const wxString&) override { return nullptr; }
};

// The file system asks its handlers in list order; the recorder goes first.
struct HandlerList : wxFileSystem {
  static void PutFirst(wxFileSystemHandler* handler) { m_Handlers.Insert(handler); }
};

void Send(wxWindow* window, wxCommandEvent& event) {
  event.SetEventObject(window);
  event.SetId(window->GetId());
  window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

void Settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Click(wxWindow* window) {
  wxCommandEvent event(wxEVT_BUTTON);
  Send(window, event);
}

void Tick(wxWindow* checkBox, bool ticked) {
  auto* box = static_cast<wxCheckBox*>(checkBox);
  box->SetValue(ticked);
  wxCommandEvent event(wxEVT_CHECKBOX);
  event.SetInt(ticked ? 1 : 0);
  Send(box, event);
}

void SetSpin(wxWindow* spinCtrl, int value) {
  auto* spin = static_cast<wxSpinCtrl*>(spinCtrl);
  spin->SetValue(value);
  wxSpinEvent event(wxEVT_SPINCTRL);
  event.SetInt(spin->GetValue());
  Send(spin, event);
}

OpenedFiles::OpenedFiles() : m_handler(new RecordingHandler) {
  g_opened.clear();
  HandlerList::PutFirst(m_handler);
}

OpenedFiles::~OpenedFiles() {
  delete wxFileSystem::RemoveHandler(m_handler);
  g_opened.clear();
}

std::vector<std::string> OpenedFiles::Take() {
  std::vector<std::string> opened;
  opened.swap(g_opened);
  return opened;
}

}  // namespace ovix::test
