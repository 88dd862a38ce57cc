// What the main dialog does: Browse, the preview, the help toggle and Make QTVR.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <optional>
#include <sstream>

#include "convert/conversion.h"
#include "convert/messages.h"
#include "gui/main_dialog.h"
#include "gui/make_progress.h"
#include "gui/settings_dialog.h"
#include "gui/thumbnail_view.h"
#include "gui/web_page.h"
#include "program/console_output.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

const char kNothingFoundOnBrowse[] = "No supported images found in the seleted directory!";
const char kNothingToMake[] =
    "No supported images found in the given directory (png|bmp|jpg|gif|tif|tga|xpm)!";
const char kRowsNotDivisor[] =
    "Number of rows is not a valid divisor for the number of images in the given directory!";

// The settings that the main dialog's own check boxes stand for.
const std::vector<std::string_view> kSetByCheckBoxes = {"flip-pan", "flip-tilt"};

// What the scan of a directory tells goes to the log.
class ScanLog : public DirectoryProgress {
 public:
  void OnUnlistable(const std::string& message) override { wxLogWarning("%s", ShownText(message)); }
  void OnNote(const std::string& note) override { wxLogWarning("%s", ShownText(note)); }
  void OnFrameLoading(std::uint32_t, std::uint32_t, const std::string&) override {}
};

}  // namespace

void qtvrGUIDialog::OnBrowseClick(wxCommandEvent&) {
  const std::optional<wxString> picked = m_prompts.PickDirectory(this);
  if (!picked) return;
  m_directoryField->SetValue(*picked);
  m_directory = std::string(picked->fn_str());
  ScanDirectory();
}

void qtvrGUIDialog::ScanDirectory() {
  ScanLog log;
  m_imagePaths = ScanForConversion(m_directory, m_options.settings, m_options.cancellation, log);
  m_imageCount = static_cast<std::uint32_t>(m_imagePaths.size());
  if (m_imageCount == 0) {
    m_prompts.ShowMessage(this, kNothingFoundOnBrowse);
    return;
  }
  // Setting values from code sends no change events, so the preview is
  // rebuilt once, at the end.
  const int shown = m_imageCount > INT32_MAX ? INT32_MAX : static_cast<int>(m_imageCount);
  m_imagesField->SetRange(0, shown > 100 ? shown : 100);
  m_imagesField->SetValue(shown);
  m_rowsField->SetValue(1);
  m_rowsField->SetRange(1, shown);
  m_flipPan->SetValue(false);
  m_flipTilt->SetValue(false);
  m_thumbnails->ShowImages(m_imagePaths);
  UpdatePreview();
}

// Reads rows and flips straight from the controls, so the change handlers can all call it alike.
// The row count is passed on unchecked.
void qtvrGUIDialog::UpdatePreview() {
  if (m_imageCount == 0) return;
  m_thumbnails->Lay(static_cast<std::uint32_t>(m_rowsField->GetValue()), m_flipPan->GetValue(),
                    m_flipTilt->GetValue());
}

void qtvrGUIDialog::OnRowsChange(wxSpinEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnFlipPanClick(wxCommandEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnFlipTiltClick(wxCommandEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnHelpToggleClick(wxCommandEvent&) {
  // The button's label doubles as the state: ">>" means that the help is hidden and this click
  // shows it.
  const bool show = m_helpButton->GetLabel() == ">>";
  m_helpButton->SetLabel(show ? "<<" : ">>");
  m_helpBox->Show(show);
  m_helpText->Show(show);
  // A maximized window keeps its size, so only the space inside it is shared out again.
  if (IsMaximized()) {
    Layout();
    return;
  }
  // The dialog grows or shrinks by the help box; the preview keeps its size.
  const wxSize previewMin = m_preview->GetMinSize();
  // Fit takes the smallest size the sizers allow, so the preview's present size becomes its
  // minimum for that one call. The old minimum is put back afterwards, or the preview could no
  // longer be made smaller.
  m_preview->SetMinSize(m_preview->GetSize());
  Fit();
  m_preview->SetMinSize(previewMin);
}

void qtvrGUIDialog::OnMakeQtvrClick(wxCommandEvent&) {
  if (m_imageCount == 0) {
    m_prompts.ShowMessage(this, kNothingToMake);
    return;
  }
  const auto rows = static_cast<std::uint32_t>(m_rowsField->GetValue());
  if (!IsValidRowCount(rows, m_imageCount)) {
    m_prompts.ShowMessage(this, kRowsNotDivisor);
    return;
  }

  std::string err;
  if (!CheckWidthAgainstImages(m_options.settings, m_imagePaths, &err)) {
    m_prompts.ShowNotice(this,
                         "The QTVR movie was not created:\n" + ShownText(InSettingLabels(err)),
                         Notice::kError);
    return;
  }
  bool made = false;
  {
    wxProgressDialog box("Make QTVR",
                         wxString::Format("Loading and encoding frame 1 of %u", m_imageCount),
                         static_cast<int>(m_imageCount), this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    MakeProgress progress(box, m_console);
    ConversionOptions options = m_options;
    options.progress = &progress;
    options.settings.flipPan = m_flipPan->GetValue();
    options.settings.flipTilt = m_flipTilt->GetValue();
    made = ConvertToMovie(m_imagePaths, rows, OutputPathFor(m_directory, m_options.settings),
                          options, &err);
  }
  const bool stopping = m_options.cancellation && m_options.cancellation->IsCancelled();
  if (!made && stopping) return;  // the program is being stopped: no box
  if (made) {
    Print(m_console, "\nMAKE QTVR COMPLETE\n\n");
    // The directory as its field shows it, as the movie was always named.
    const std::string movie = m_options.settings.output.empty()
                                  ? m_directoryField->GetValue().utf8_string() + "/output.mov"
                                  : m_options.settings.output;
    const wxString created = "QTVR Movie was created:\n" + ShownText(movie);
    if (m_webPage->GetValue())
      MakeWebPage(created);
    else
      m_prompts.ShowMessage(this, created);
  } else {
    m_prompts.ShowNotice(this, "The QTVR movie was not created:\n" + ShownText(err),
                         Notice::kError);
  }
}

void qtvrGUIDialog::MakeWebPage(const wxString& created) {
  std::string err;
  const std::string folder = WebFolderFor(m_directory, &err);
  bool made = false;
  if (!folder.empty()) {
    WebOptions web;
    web.movie = OutputPathFor(m_directory, m_options.settings);
    web.outDir = folder;
    web.force = true;  // the page made last time is replaced
    web.stop = m_options.cancellation;
    wxProgressDialog box("Make QTVR", "Writing the web page", 1, this,
                         wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    std::ostringstream said, warnings;
    made = ExportSiteWhileWaiting(
        web,
        [&box](std::uint32_t done, std::uint32_t count) {
          if (count == 0) {
            box.Pulse();
            return;
          }
          if (box.GetRange() != static_cast<int>(count) + 1)
            box.SetRange(static_cast<int>(count) + 1);  // the end is the commit
          box.Update(static_cast<int>(done),
                     wxString::Format("Writing the web page: frame %u of %u", done, count));
        },
        said, warnings, &err);
    Print(m_console, said.str());
    if (!warnings.str().empty()) wxLogWarning("%s", ShownText(warnings.str()));
  }
  if (!made && m_options.cancellation && m_options.cancellation->IsCancelled()) return;
  if (!made) {
    // The movie stays; the reason names the folder or the file at fault.
    const wxString where = folder.empty() ? wxString() : " in " + ShownText(Quoted(folder));
    m_prompts.ShowNotice(this,
                         created + "\n\nThe web page was not made" + where + ":\n" + ShownText(err),
                         Notice::kWarning);
    return;
  }
  const std::string page = folder + "/index.html";
  if (m_prompts.Ask(this, created + "\n\nThe web page was made:\n" + ShownText(page) +
                              "\n\nOpen it in the web browser?"))
    m_prompts.OpenInBrowser(
        wxFileName::FileNameToURL(wxFileName(wxString(page.c_str(), *wxConvFileName))));
}

void qtvrGUIDialog::OnSettingsClick(wxCommandEvent&) {
  // The rows count once they divide the images: the tilt range's default
  // and the checks between the values depend on them.
  const auto rows = static_cast<std::uint32_t>(m_rowsField->GetValue());
  SettingsDialog settings(this, m_options.settings, IsValidRowCount(rows, m_imageCount) ? rows : 0,
                          m_imagePaths, kSetByCheckBoxes, m_prompts);
  if (!m_prompts.EditSettings(settings)) return;
  const MovieSettings before = m_options.settings;
  m_options.settings = settings.Result();
  // Another rule for the names makes other images of the same directory.
  if (before.anyCase != m_options.settings.anyCase && !m_directory.empty()) ScanDirectory();
  FollowFrameLook(before);
}

}  // namespace ovix
