// Times the dialog's preview on a directory of photos, in the real dialog
// under a display (bench/preview.sh runs it in a virtual one):
//
//   bench_preview DIR ROWS
//
// It opens the dialog, browses DIR as a user would (the picker answers at
// once), and measures from the moment the picker closes:
//   placeholder  the page of placeholders is set (Browse has returned);
//   arrived      the last thumbnail is made;
//   shown        the page shows every thumbnail;
//   blocked      the longest the event loop went without turning, over the
//                whole run (a timer ticks every 5 ms and notes its gaps);
//   relayout     the slowest of a few Rows and flip changes, each timed from
//                the change to the pane having painted the new page;
//   peak RSS     of the process, taken before the reference below runs.
// Then the reference: the same files read and decoded on one thread per
// usable core with the codecs alone -- JPEG at 1/8 scale with TurboJPEG, PNG
// in full with libpng -- and the ratio of "arrived" to it.
// Prints one line: images, placeholder, arrived, shown and reference in
// seconds, the ratio, blocked and relayout in milliseconds, peak RSS in MiB.

#include <png.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "frames/frame_pipeline.h"
#include "frames/image_decode.h"
#include "frames/thumbnails.h"
#include "frames/toolkit_decode.h"
#include "gui/main_dialog.h"
#include "gui/thumbnail_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The picker answers with the directory at once and notes when it closed.
class InstantPicker : public ovix::Prompts {
 public:
  explicit InstantPicker(wxString directory) : m_directory(std::move(directory)) {}
  std::optional<wxString> PickDirectory(wxWindow*) override {
    closed = Clock::now();
    return m_directory;
  }
  void ShowMessage(wxWindow*, const wxString& message) override {
    std::fprintf(stderr, "%s\n", message.utf8_str().data());
  }
  void ShowNotice(wxWindow* parent, const wxString& message, ovix::Notice) override {
    ShowMessage(parent, message);
  }
  // The benchmark makes no movie.
  std::optional<wxString> PickOutputFile(wxWindow*, const wxString&) override {
    return std::nullopt;
  }
  bool Ask(wxWindow*, const wxString&) override { return false; }
  void OpenInBrowser(const wxString&) override {}
  bool EditSettings(ovix::SettingsDialog&) override { return false; }
  Clock::time_point closed;

 private:
  wxString m_directory;
};

// Decodes every file with the codecs alone, on one thread per usable core.
double ReferenceSeconds(const ovix::PathList& paths) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (std::size_t i; (i = next++) < paths.size();) {
      ovix::Bytes bytes;
      std::string reason;
      if (!ovix::ReadImageFile(paths[i], &bytes, &reason)) {
        failed = true;
        continue;
      }
      int width = 0, height = 0, sub = 0, space = 0;
      if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &width, &height, &sub, &space) == 0) {
        const int w = TJSCALED(width, (tjscalingfactor{1, 8}));
        const int h = TJSCALED(height, (tjscalingfactor{1, 8}));
        pixels.resize(static_cast<std::size_t>(w) * h * 3);
        if (tjDecompress2(tj, bytes.data(), bytes.size(), pixels.data(), w, 0, h, TJPF_RGB,
                          TJFLAG_ACCURATEDCT) != 0)
          failed = true;
        continue;
      }
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        failed = true;
        continue;
      }
      png.format = PNG_FORMAT_RGB;
      pixels.resize(PNG_IMAGE_SIZE(png));
      if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) failed = true;
    }
    tjDestroy(tj);
  };
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < ovix::UsableCores(); ++w) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (failed) std::fprintf(stderr, "the reference could not decode every file\n");
  return Seconds(Clock::now() - start);
}

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc != 3) {
      std::fprintf(stderr, "usage: bench_preview DIR ROWS\n");
      return false;
    }
    ovix::InstallToolkitDecoders();
    m_rows = std::atoi(argv[2]);
    m_picker = std::make_unique<InstantPicker>(argv[1]);
    m_dialog = new ovix::qtvrGUIDialog(nullptr, wxID_ANY, *m_picker);
    ovix::ThumbnailStore::Options options;
    options.maker = [this](const std::string& path, ovix::Bytes* rgb, std::string* reason) {
      const bool made = ovix::MakeThumbnail(path, rgb, reason);
      m_lastMade = Clock::now().time_since_epoch().count();
      return made;
    };
    m_dialog->SetThumbnailOptions(std::move(options));
    m_dialog->Show();
    m_ticker.Bind(wxEVT_TIMER, &BenchApp::OnTick, this);
    m_ticker.Start(5);
    return true;
  }

 private:
  void OnTick(wxTimerEvent&) {
    const auto now = Clock::now();
    if (m_lastTick != Clock::time_point()) m_blocked = std::max(m_blocked, now - m_lastTick);
    m_lastTick = now;
    Step(now);
  }

  void Step(Clock::time_point now) {
    switch (m_step) {
      case 0:  // let the window appear first
        if (now - m_started > std::chrono::milliseconds(500)) {
          wxCommandEvent click;
          m_dialog->OnBrowseClick(click);
          m_placeholder = Clock::now() - m_picker->closed;
          m_step = 1;
        }
        break;
      case 1:
        if (m_dialog->Thumbnails().Complete()) {
          m_shown = Clock::now() - m_picker->closed;
          m_step = 2;
        }
        break;
      default:
        if (m_step - 2 < kChanges) {
          Relayout(m_step - 2);
          ++m_step;
        } else {
          Finish();
        }
    }
  }

  static constexpr int kChanges = 6;

  void Relayout(int change) {
    auto* rows = static_cast<wxSpinCtrl*>(m_dialog->FindWindow(ovix::qtvrGUIDialog::ID_SPINCTRL1));
    auto* pan = static_cast<wxCheckBox*>(m_dialog->FindWindow(ovix::qtvrGUIDialog::ID_CHECKBOX1));
    auto* tilt = static_cast<wxCheckBox*>(m_dialog->FindWindow(ovix::qtvrGUIDialog::ID_CHECKBOX2));
    const auto start = Clock::now();
    wxCommandEvent click;
    switch (change % 3) {
      case 0: {
        rows->SetValue(change == 0 ? m_rows : 1);
        wxSpinEvent spin(wxEVT_SPINCTRL);
        m_dialog->OnRowsChange(spin);
        break;
      }
      case 1:
        pan->SetValue(!pan->GetValue());
        m_dialog->OnFlipPanClick(click);
        break;
      case 2:
        tilt->SetValue(!tilt->GetValue());
        m_dialog->OnFlipTiltClick(click);
        break;
    }
    m_dialog->FindWindow(ovix::qtvrGUIDialog::ID_HTMLWINDOW1)->Update();
    m_relayout = std::max(m_relayout, Clock::now() - start);
  }

  void Finish() {
    m_ticker.Stop();
    const auto arrived = Clock::time_point(Clock::duration(m_lastMade.load())) - m_picker->closed;
    const ovix::PathList paths = m_dialog->ImagePaths();
    m_dialog->Destroy();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double reference = ReferenceSeconds(paths);
    std::printf("%zu %.3f %.3f %.3f %.3f %.2f %.0f %.0f %.0f\n", paths.size(),
                Seconds(m_placeholder), Seconds(arrived), Seconds(m_shown), reference,
                Seconds(arrived) / reference, Seconds(m_blocked) * 1000, Seconds(m_relayout) * 1000,
                usage.ru_maxrss / 1024.0);
    ExitMainLoop();
  }

  int m_rows = 1;
  std::unique_ptr<InstantPicker> m_picker;
  ovix::qtvrGUIDialog* m_dialog = nullptr;
  wxTimer m_ticker;
  int m_step = 0;
  Clock::time_point m_started = Clock::now();
  Clock::time_point m_lastTick;
  Clock::duration m_blocked{};
  Clock::duration m_placeholder{};
  Clock::duration m_shown{};
  Clock::duration m_relayout{};
  std::atomic<Clock::rep> m_lastMade{0};
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
