#include "gui/thumbnail_view.h"

#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/imagpnm.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "frames/image_decode.h"
#include "gui/preview_page.h"
#include "gui/prompts.h"

namespace ovix {

namespace {

constexpr int kSide = static_cast<int>(kThumbnailSide);

// The views by the set of thumbnails they show. The pane opens its pictures on
// the main thread, where views come and go.
std::map<std::uint64_t, ThumbnailView*>& Views() {
  static std::map<std::uint64_t, ThumbnailView*> views;
  return views;
}

std::uint64_t NewSet() {
  static std::uint64_t last = 0;
  return ++last;
}

// `rgb` (a square of kSide) as a binary PPM file: of the formats the pane
// reads, the one it reads fastest by far.
Bytes PictureFile(const Bytes& rgb) {
  const std::string header =
      "P6\n" + std::to_string(kSide) + " " + std::to_string(kSide) + "\n255\n";
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), rgb.begin(), rgb.end());
  return file;
}

// A plain light square, shown while the thumbnail is being made.
const Bytes& PendingFile() {
  static const Bytes file = PictureFile(Bytes(std::size_t{kSide} * kSide * 3, 0xEE));
  return file;
}

// A grey square with a cross, shown for an image the conversion would refuse.
const Bytes& RefusedFile() {
  static const Bytes file = [] {
    Bytes rgb(std::size_t{kSide} * kSide * 3, 0xC8);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (std::abs(x - y) <= 1 || std::abs(x + y - (kSide - 1)) <= 1)
          for (int k = 0; k < 3; ++k) rgb[(std::size_t{kSide} * y + x) * 3 + k] = 0x70;
    return PictureFile(rgb);
  }();
  return file;
}

class PictureHandler : public wxFileSystemHandler {
 public:
  bool CanOpen(const wxString& location) override {
    std::uint64_t set;
    std::uint32_t index;
    return ParseThumbnailUrl(location.ToStdString(), &set, &index);
  }
  wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
    return ThumbnailView::OpenPicture(location.ToStdString());
  }
};

void RegisterPictureHandler() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  wxFileSystem::AddHandler(new PictureHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNM)) wxImage::AddHandler(new wxPNMHandler);
}

}  // namespace

ThumbnailView::ThumbnailView(wxHtmlWindow* pane, ThumbnailStore::Options options, Clock now)
    : m_pane(pane),
      m_now(now ? std::move(now) : Clock(std::chrono::steady_clock::now)),
      m_refresh(this),
      m_store([this, &options] {
        options.onArrival = [this] {
          // One call waits in the event queue at a time, however many arrive.
          if (!m_arrivalQueued.exchange(true)) CallAfter(&ThumbnailView::OnArrival);
        };
        return std::move(options);
      }()) {
  RegisterPictureHandler();
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SetPage(); });
}

ThumbnailView::~ThumbnailView() { Views().erase(m_set); }

void ThumbnailView::ShowImages(const std::vector<std::string>& paths) {
  Views().erase(m_set);
  m_set = NewSet();
  Views()[m_set] = this;
  m_paths = paths;
  m_shown.assign(paths.size(), nullptr);
  m_files.assign(paths.size(), Bytes());
  m_logged = false;
  m_shownDone = 0;
  m_laid = false;
  m_refresh.Stop();
  m_store.Start(paths);
}

void ThumbnailView::Lay(std::uint32_t rows, bool flipPan, bool flipTilt) {
  m_rows = rows;
  m_flipPan = flipPan;
  m_flipTilt = flipTilt;
  m_laid = true;
  SetPage();
}

bool ThumbnailView::Complete() const {
  return m_shownDone == m_paths.size() && !m_refresh.IsRunning();
}

void ThumbnailView::OnArrival() {
  m_arrivalQueued = false;
  if (!m_laid || m_refresh.IsRunning()) return;
  const auto since = m_now() - m_lastSet;
  if (since >= kRefreshInterval) {
    SetPage();
  } else {
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshInterval - since);
    m_refresh.StartOnce(static_cast<int>(wait.count()) + 1);
  }
}

void ThumbnailView::SetPage() {
  m_refresh.Stop();
  m_shown = m_store.Snapshot();
  m_shownDone = static_cast<std::uint32_t>(std::count_if(
      m_shown.begin(), m_shown.end(), [](const auto& made) { return made != nullptr; }));
  // The refusals go to the log together, in scan order, once every image is judged.
  if (m_shownDone == m_shown.size() && !m_logged) {
    m_logged = true;
    for (std::size_t i = 0; i < m_shown.size(); ++i)
      if (!m_shown[i]->ok())
        wxLogWarning("%s", ShownText("cannot show image '" + m_paths[i] +
                                     "': " + m_shown[i]->reason + UnusableImageHint(m_paths[i])));
  }
  const std::string page =
      PreviewPage(static_cast<std::uint32_t>(m_paths.size()), m_rows, m_flipPan, m_flipTilt, m_set);
  // The pane keeps its scroll position: the pictures fill in where the user looks.
  m_pane->SetPage(wxString::FromUTF8(page));
  m_lastSet = m_now();
}

wxFSFile* ThumbnailView::OpenPicture(const std::string& url) {
  std::uint64_t set = 0;
  std::uint32_t index = 0;
  if (!ParseThumbnailUrl(url, &set, &index)) return nullptr;
  const auto view = Views().find(set);
  if (view == Views().end()) return nullptr;
  return view->second->Picture(index, url);
}

wxFSFile* ThumbnailView::Picture(std::uint32_t index, const std::string& url) {
  if (index >= m_shown.size()) return nullptr;
  const Bytes* file = &PendingFile();
  if (m_shown[index] && !m_shown[index]->ok()) {
    file = &RefusedFile();
  } else if (m_shown[index]) {
    if (m_files[index].empty()) m_files[index] = PictureFile(m_shown[index]->rgb);
    file = &m_files[index];
  }
  // The pane reads the picture before it returns from setting the page, while
  // `file` stays as it is.
  return new wxFSFile(new wxMemoryInputStream(file->data(), file->size()), url,
                      "image/x-portable-pixmap", wxEmptyString, wxDateTime());
}

}  // namespace ovix
