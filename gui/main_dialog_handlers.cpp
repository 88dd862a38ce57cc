// What the main dialog does: Browse, the preview, the help toggle and Make QTVR.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <optional>

#include "convert/conversion.h"
#include "convert/messages.h"
#include "gui/main_dialog.h"
#include "gui/make_progress.h"
#include "gui/thumbnail_view.h"
#include "program/console_output.h"

namespace ovix {

namespace {

const char kNothingFoundOnBrowse[] = "No supported images found in the seleted directory!";
const char kNothingToMake[] =
    "No supported images found in the given directory (png|bmp|jpg|gif|tif|tga|xpm)!";
const char kRowsNotDivisor[] =
    "Number of rows is not a valid divisor for the number of images in the given directory!";

}  // namespace

void qtvrGUIDialog::OnBrowseClick(wxCommandEvent&) {
  const std::optional<wxString> picked = m_prompts.PickDirectory(this);
  if (!picked) return;
  m_directoryField->SetValue(*picked);
  m_directory = std::string(picked->fn_str());
  WalkOptions walk;
  if (m_options.cancellation) walk.cancelled = &m_options.cancellation->Flag();
  walk.report = [](const std::string& message) { wxLogWarning("%s", ShownText(message)); };
  m_imagePaths = ScanImageFiles(m_directory, walk);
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

void qtvrGUIDialog::UpdatePreview() {
  if (m_imageCount == 0) return;
  m_thumbnails->Lay(static_cast<std::uint32_t>(m_rowsField->GetValue()), m_flipPan->GetValue(),
                    m_flipTilt->GetValue());
}

void qtvrGUIDialog::OnRowsChange(wxSpinEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnFlipPanClick(wxCommandEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnFlipTiltClick(wxCommandEvent&) { UpdatePreview(); }

void qtvrGUIDialog::OnHelpToggleClick(wxCommandEvent&) {
  const bool show = m_helpButton->GetLabel() == ">>";
  m_helpButton->SetLabel(show ? "<<" : ">>");
  m_helpBox->Show(show);
  m_helpText->Show(show);
  if (IsMaximized()) {
    Layout();
    return;
  }
  // The dialog grows or shrinks by the help box; the preview keeps its size.
  const wxSize previewMin = m_preview->GetMinSize();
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
    made = ConvertToMovie(m_imagePaths, rows, OutputPathFor(m_directory), options, &err);
  }
  const bool stopping = m_options.cancellation && m_options.cancellation->IsCancelled();
  if (!made && stopping) return;  // the program is being stopped: no box
  if (made) {
    Print(m_console, "\nMAKE QTVR COMPLETE\n\n");
    m_prompts.ShowMessage(
        this, "QTVR Movie was created:\n" +
                  ShownText(m_directoryField->GetValue().utf8_string() + "/output.mov"));
  } else {
    m_prompts.ShowMessage(this, "The QTVR movie was not created:\n" + ShownText(err));
  }
}

}  // namespace ovix
