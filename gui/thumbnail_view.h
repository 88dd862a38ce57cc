#pragma once
// The pictures of the preview pane: thumbnails of the chosen directory's
// images, made on worker threads while the window goes on answering, and
// shown as they arrive.

#include <wx/event.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames/thumbnails.h"

class wxFSFile;
class wxHtmlWindow;

namespace ovix {

/// Lays out the preview's page in `pane` and serves its pictures: each
/// image's thumbnail, a plain square while the thumbnail is being made, or a
/// grey square with a cross for an image the conversion would refuse. Once
/// every image is judged, the refusals go to the log together. The
/// thumbnails are kept until the next ShowImages, so a new layout decodes
/// nothing. As thumbnails arrive the page is set again, at most once per
/// kRefreshInterval. Lives on the main thread.
class ThumbnailView : public wxEvtHandler {
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{100};
  /// The clock the refreshes are paced by.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// `pane` must outlive the view. `options` say how the thumbnails are made;
  /// their onArrival is the view's own. `now` is the steady clock when empty.
  ThumbnailView(wxHtmlWindow* pane, ThumbnailStore::Options options = {}, Clock now = {});
  ~ThumbnailView() override;

  /// Starts the thumbnails of `paths` (in scan order), dropping those of the
  /// images shown before. The page changes at the next Lay.
  void ShowImages(const std::vector<std::string>& paths);

  /// Sets the page of the matrix of `rows` rows, or the INVALID ROW COUNT page.
  void Lay(std::uint32_t rows, bool flipPan, bool flipTilt);

  /// Whether every thumbnail of the images shown has arrived and the page shows it.
  bool Complete() const;
  /// The thumbnails of the images shown, by index, null where none is made yet.
  std::vector<std::shared_ptr<const Thumbnail>> Made() const { return m_store.Snapshot(); }

  /// The file of the picture at `url`, or null when no view serves it.
  static wxFSFile* OpenPicture(const std::string& url);

 private:
  void OnArrival();
  void SetPage();
  wxFSFile* Picture(std::uint32_t index, const std::string& url);

  wxHtmlWindow* m_pane;
  std::uint64_t m_set = 0;
  std::vector<std::string> m_paths;
  // The thumbnails the page was last set with, how many of them are made,
  // the pane's files made of them, and whether the refusals are logged.
  std::vector<std::shared_ptr<const Thumbnail>> m_shown;
  std::uint32_t m_shownDone = 0;
  std::vector<Bytes> m_files;  // empty until the pane first asks for it
  bool m_logged = false;

  std::uint32_t m_rows = 1;
  bool m_flipPan = false;
  bool m_flipTilt = false;
  bool m_laid = false;

  const Clock m_now;
  std::chrono::steady_clock::time_point m_lastSet;
  wxTimer m_refresh;
  std::atomic<bool> m_arrivalQueued{false};
  // Last, so that its workers end before anything they reach is destroyed.
  ThumbnailStore m_store;
};

}  // namespace ovix
