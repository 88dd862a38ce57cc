#include "gui/main_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/fontenum.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/app_icon.h"
#include "gui/thumbnail_view.h"

namespace ovix {

// Static initialisation runs these in the order they are written here.
const long qtvrGUIDialog::ID_TEXTCTRL1 = wxNewId();
const long qtvrGUIDialog::ID_BUTTON1 = wxNewId();
const long qtvrGUIDialog::ID_HTMLWINDOW1 = wxNewId();
const long qtvrGUIDialog::ID_SPINCTRL2 = wxNewId();
const long qtvrGUIDialog::ID_STATICTEXT2 = wxNewId();
const long qtvrGUIDialog::ID_SPINCTRL1 = wxNewId();
const long qtvrGUIDialog::ID_STATICTEXT1 = wxNewId();
const long qtvrGUIDialog::ID_CHECKBOX1 = wxNewId();
const long qtvrGUIDialog::ID_CHECKBOX2 = wxNewId();
const long qtvrGUIDialog::ID_BUTTON3 = wxNewId();
const long qtvrGUIDialog::ID_TEXTCTRL2 = wxNewId();
const long qtvrGUIDialog::ID_BUTTON2 = wxNewId();
const long qtvrGUIDialog::ID_BUTTON4 = wxNewId();
const long qtvrGUIDialog::ID_CHECKBOX3 = wxNewId();

const char kHelpText[] =
    "ovix converts images to a quicktime vr object movie\n"
    "\n"
    "Usage: ovix.exe [path rows]\n"
    "\n"
    "ovix.exe - without parameters, starting in GUI mode\n"
    "         - with paramaters, starting in console mode\n"
    "path     - path to a directory that contains the images\n"
    "rows     - number of rows used for image matrix creation";

namespace {

constexpr int kBorder = 5;

// How the items sit in their cells. Every item takes an equal share of the
// room its sizer grows by. An item that expands fills its cell, so it takes
// no alignment (the toolkit ignores one and asserts), and no item is aligned
// along a box sizer's own direction.
wxSizerFlags Filled() { return wxSizerFlags(1).Expand().Border(wxALL, kBorder); }
wxSizerFlags FilledWithoutBorder() { return wxSizerFlags(1).Expand(); }
wxSizerFlags FilledBelow() {
  return wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
}
wxSizerFlags Centred() { return wxSizerFlags(1).Centre().Border(wxALL, kBorder); }
wxSizerFlags CentredAcross() { return wxSizerFlags(1).CentreHorizontal(); }
wxSizerFlags Middle() { return wxSizerFlags(1).CentreVertical().Border(wxALL, kBorder); }
wxSizerFlags Bordered() { return wxSizerFlags(1).Border(wxALL, kBorder); }
wxSizerFlags BorderAbove() { return wxSizerFlags(1).Border(wxTOP, kBorder); }

// A GTK spin control needs this much room for its value and both buttons.
const wxSize kSpinSize(116, 34);

wxFont HelpFont() {
  // The help is laid out in columns: where Courier New is missing, the
  // system's fixed-pitch face takes its place.
  const wxString face = "Courier New";
  if (wxFontEnumerator::IsValidFacename(face))
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, face,
                  wxFONTENCODING_DEFAULT);
  return wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                wxEmptyString, wxFONTENCODING_DEFAULT);
}

}  // namespace

qtvrGUIDialog::qtvrGUIDialog(wxWindow* parent, wxWindowID, Prompts& prompts) : m_prompts(prompts) {
  Create(
      parent, wxID_ANY, _(" ovixGUI"), wxDefaultPosition, wxDefaultSize,
      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER,
      "wxID_ANY");
  // ovix's icon, not the toolkit's, in the window's title and task bar.
  SetIcons(OvixIcons());

  // One column, top to bottom; the content takes the height the window grows by.
  auto* window = new wxFlexGridSizer(0, 1, 0, 0);
  window->AddGrowableCol(0);
  window->AddGrowableRow(1);
  window->Add(DirectoryArea(), Filled());
  window->Add(ContentArea(), Filled());
  window->Add(HelpArea(), FilledBelow());
  window->Add(PublishArea(), wxSizerFlags().Border(wxLEFT | wxRIGHT, kBorder));
  window->Add(MakeButton(), Centred());
  // The first size leaves the hidden help out, and the dialog cannot be made
  // smaller than it.
  SetSizerAndFit(window);
  Centre(wxBOTH);

  Bind(wxEVT_BUTTON, &qtvrGUIDialog::OnBrowseClick, this, ID_BUTTON1);
  Bind(wxEVT_SPINCTRL, &qtvrGUIDialog::OnRowsChange, this, ID_SPINCTRL1);
  Bind(wxEVT_CHECKBOX, &qtvrGUIDialog::OnFlipPanClick, this, ID_CHECKBOX1);
  Bind(wxEVT_CHECKBOX, &qtvrGUIDialog::OnFlipTiltClick, this, ID_CHECKBOX2);
  Bind(wxEVT_BUTTON, &qtvrGUIDialog::OnHelpToggleClick, this, ID_BUTTON3);
  Bind(wxEVT_BUTTON, &qtvrGUIDialog::OnMakeQtvrClick, this, ID_BUTTON2);
  Bind(wxEVT_BUTTON, &qtvrGUIDialog::OnSettingsClick, this, ID_BUTTON4);
}

// Working Directory: the field, and "Browse..." beside it.
wxSizer* qtvrGUIDialog::DirectoryArea() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Working Directory"));
  auto* row = new wxFlexGridSizer(0, 2, 0, 0);
  row->AddGrowableCol(0);
  m_directoryField = new wxTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL1");
  m_directoryField->Disable();
  row->Add(m_directoryField, Filled());
  // Buttons take the size their label needs under the system's theme.
  m_browseButton = new wxButton(this, ID_BUTTON1, _("Browse..."), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "ID_BUTTON1");
  row->Add(m_browseButton, Filled());
  box->Add(row, FilledWithoutBorder());
  return box;
}

// Content: the preview, which takes the room the window grows by, and the
// options column beside it.
wxSizer* qtvrGUIDialog::ContentArea() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Content"));
  auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
  grid->AddGrowableCol(0);
  grid->AddGrowableRow(0);
  m_preview = new wxHtmlWindow(this, ID_HTMLWINDOW1, wxDefaultPosition, wxDefaultSize,
                               wxHW_SCROLLBAR_AUTO | wxSIMPLE_BORDER, "ID_HTMLWINDOW1");
  m_preview->SetMinSize(wxSize(480, 240));
  m_thumbnails = std::make_unique<ThumbnailView>(m_preview);
  grid->Add(m_preview, Filled());
  grid->Add(OptionsColumn(), CentredAcross());
  box->Add(grid, FilledWithoutBorder());
  return box;
}

// Images (shown, not set), Rows, and the two flips, one under the other.
wxSizer* qtvrGUIDialog::OptionsColumn() {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* imagesRow = new wxFlexGridSizer(0, 2, 0, 0);
  m_imagesField = new wxSpinCtrl(this, ID_SPINCTRL2, "0", wxDefaultPosition, kSpinSize, 0, 0, 100,
                                 0, "ID_SPINCTRL2");
  m_imagesField->SetValue("0");
  m_imagesField->Disable();
  imagesRow->Add(m_imagesField, Centred());
  imagesRow->Add(new wxStaticText(this, ID_STATICTEXT2, _("Images"), wxDefaultPosition,
                                  wxDefaultSize, 0, "ID_STATICTEXT2"),
                 Centred());
  column->Add(imagesRow, FilledWithoutBorder());

  auto* rowsRow = new wxFlexGridSizer(0, 2, 0, 0);
  m_rowsField = new wxSpinCtrl(this, ID_SPINCTRL1, "1", wxDefaultPosition, kSpinSize, 0, 1, 100, 1,
                               "ID_SPINCTRL1");
  m_rowsField->SetValue("1");
  rowsRow->Add(m_rowsField, Middle());
  rowsRow->Add(new wxStaticText(this, ID_STATICTEXT1, _("Rows"), wxDefaultPosition, wxDefaultSize,
                                0, "ID_STATICTEXT1"),
               Middle());
  column->Add(rowsRow, FilledWithoutBorder());

  m_flipPan = new wxCheckBox(this, ID_CHECKBOX1, _("Flip Pan"), wxDefaultPosition, wxDefaultSize,
                             wxNO_BORDER, wxDefaultValidator, "ID_CHECKBOX1");
  m_flipPan->SetValue(false);
  column->Add(m_flipPan, Bordered());
  m_flipTilt = new wxCheckBox(this, ID_CHECKBOX2, _("Flip Tilt"), wxDefaultPosition, wxDefaultSize,
                              wxNO_BORDER, wxDefaultValidator, "ID_CHECKBOX2");
  m_flipTilt->SetValue(false);
  column->Add(m_flipTilt, Bordered());
  return column;
}

// The help toggle, and under it the help, hidden until it is asked for.
wxSizer* qtvrGUIDialog::HelpArea() {
  auto* column = new wxFlexGridSizer(0, 1, 0, 0);
  column->AddGrowableCol(0);
  m_helpButton = new wxButton(this, ID_BUTTON3, _(">>"), wxDefaultPosition, wxDefaultSize,
                              wxNO_BORDER | wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON3");
  m_helpButton->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                               false, wxEmptyString, wxFONTENCODING_DEFAULT));
  column->Add(m_helpButton, BorderAbove());

  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Help"));
  m_helpBox = box->GetStaticBox();
  const wxString help = _(kHelpText);
  m_helpText = new wxTextCtrl(this, ID_TEXTCTRL2, help, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_NO_VSCROLL | wxTE_DONTWRAP | wxTE_AUTO_URL |
                                  wxNO_BORDER | wxFULL_REPAINT_ON_RESIZE,
                              wxDefaultValidator, "ID_TEXTCTRL2");
  m_helpText->Disable();
  m_helpText->Hide();
  m_helpBox->Hide();  // a static box stays on screen when only its child is hidden
  m_helpText->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVEBORDER));
  m_helpText->SetFont(HelpFont());
  {
    // Room for every line of the help at once: it neither wraps nor scrolls
    // vertically.
    wxClientDC dc(m_helpText);
    dc.SetFont(m_helpText->GetFont());
    wxSize room = m_helpText->GetSizeFromTextSize(dc.GetMultiLineTextExtent(help));
    room.IncTo(m_helpText->GetBestSize());
    m_helpText->SetMinSize(room);
  }
  box->Add(m_helpText, Filled());
  column->Add(box, FilledWithoutBorder());
  return column;
}

// What else Make QTVR does: the movie's settings, and the web page beside it.
wxSizer* qtvrGUIDialog::PublishArea() {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_settingsButton = new wxButton(this, ID_BUTTON4, _("Settings..."), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON4");
  row->Add(m_settingsButton, wxSizerFlags().CentreVertical().Border(wxALL, kBorder));
  m_webPage = new wxCheckBox(this, ID_CHECKBOX3, _("Also make a web page"), wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX3");
  row->Add(m_webPage, wxSizerFlags().CentreVertical().Border(wxALL, kBorder));
  return row;
}

// "Make QTVR", bold, with the focus.
wxButton* qtvrGUIDialog::MakeButton() {
  m_makeButton = new wxButton(this, ID_BUTTON2, _("Make QTVR"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON2");
  m_makeButton->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                               wxEmptyString, wxFONTENCODING_DEFAULT));
  m_makeButton->SetFocus();
  return m_makeButton;
}

// The thumbnails' workers end before the preview pane goes.
qtvrGUIDialog::~qtvrGUIDialog() = default;

void qtvrGUIDialog::SetConversionOptions(const ConversionOptions& options) {
  const MovieSettings before = m_options.settings;
  m_options = options;
  m_flipPan->SetValue(options.settings.flipPan);
  m_flipTilt->SetValue(options.settings.flipTilt);
  FollowFrameLook(before);
  UpdatePreview();
}

void qtvrGUIDialog::SetThumbnailOptions(
    ThumbnailStore::Options options, std::function<std::chrono::steady_clock::time_point()> now) {
  m_thumbnails.reset();
  m_thumbnails = std::make_unique<ThumbnailView>(m_preview, std::move(options), std::move(now));
  m_thumbnailsGiven = true;
}

void qtvrGUIDialog::FollowFrameLook(const MovieSettings& before) {
  const MovieSettings& now = m_options.settings;
  if (now.autoOrient == before.autoOrient && now.backgroundGiven == before.backgroundGiven &&
      now.background == before.background)
    return;
  if (!m_thumbnailsGiven) {
    PictureFinish look;
    look.composite = now.backgroundGiven;
    look.background = now.background;
    ThumbnailStore::Options options;
    options.maker = [autoOrient = now.autoOrient, look](const std::string& path, Bytes* rgb,
                                                        std::string* reason) {
      return MakeFinishedThumbnail(path, rgb, reason, autoOrient, look);
    };
    m_thumbnails.reset();
    m_thumbnails = std::make_unique<ThumbnailView>(m_preview, std::move(options));
  }
  if (m_imageCount > 0) {
    m_thumbnails->ShowImages(m_imagePaths);
    UpdatePreview();
  }
}

}  // namespace ovix
