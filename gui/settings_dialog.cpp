/*
 * Builds the movie settings dialog from the table that Settings() returns, and turns what the user
 * enters back into a MovieSettings. The constructor makes a row of controls for each setting that
 * is not left out and records it in m_fields, which the lookup, the reset and the reading of
 * values walk. Values cross as text both ways: show() writes a setting out, and apply() reads it
 * into a result and hands back a problem text, empty on success. TransferDataFromWindow fills a
 * fresh result and replaces m_settings only after every check has passed.
 */
#include "gui/settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>

#include "convert/conversion.h"
#include "gui/prompts.h"

namespace ovix {

namespace {

constexpr int kBorder = 5;

wxSizerFlags Label() { return wxSizerFlags().CentreVertical().Border(wxALL, kBorder); }
wxSizerFlags Field() { return wxSizerFlags().Expand().Border(wxALL, kBorder); }
wxSizerFlags Whole() { return wxSizerFlags().Expand().Border(wxALL, 2 * kBorder); }

// The settings whose values are angles, in degrees.
const std::string_view kAngles[] = {"pan", "tilt", "start", "fov", "drag-scale"};

// The settings whose label is not their option's name.
struct NamedSetting {
  std::string_view option, label;
};
// Searched before the general rule in SettingLabel, which would turn "fov" into "Fov".
const NamedSetting kLabels[] = {{"fov", "Field of view"}};

}  // namespace

std::string InSettingLabels(const std::string& message) {
  for (const Setting& setting : Settings()) {
    // The trailing space keeps an option from matching a longer one that starts with the same
    // letters. It is cut off with the option, so a space is put back after the label.
    const std::string option = "--" + std::string(setting.option) + " ";
    if (message.rfind(option, 0) == 0)
      return SettingLabel(setting.option) + " " + message.substr(option.size());
  }
  return message;
}

std::string SettingLabel(std::string_view option) {
  for (const NamedSetting& named : kLabels)
    if (named.option == option) return std::string(named.label);
  // "drag-scale" as a label: "Drag scale".
  std::string label(option);
  std::replace(label.begin(), label.end(), '-', ' ');
  // Only a to z is shifted; an empty option or another first character passes unchanged.
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z')
    label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

namespace {

wxString LabelOf(std::string_view option) { return wxString::FromUTF8(SettingLabel(option)); }

bool IsAngle(const Setting& setting) {
  return std::find(std::begin(kAngles), std::end(kAngles), setting.option) != std::end(kAngles);
}

// What the setting sets, with its default when the line does not say it.
wxString HelpOf(const Setting& setting, std::uint32_t rows) {
  std::string help(setting.help);
  // The word "default" anywhere in the help suppresses the addition. The rows are passed on
  // because a default may depend on them.
  if (help.find("default") == std::string::npos)
    help += " (default " + setting.show(MovieSettings(), rows) + ")";
  return wxString::FromUTF8(help);
}

// A setting without a name for its value gets a check box, and its text forms are "on" and "off".
bool IsSwitch(const Setting& setting) { return setting.valueName.empty(); }

std::string Trimmed(const wxString& text) {
  std::string value = text.utf8_string();
  const std::size_t first = value.find_first_not_of(" \t");
  // Blank text has to return here, since substr would throw on npos. Otherwise "  0:90 " has its
  // first character at 2 and its last at 5, so 4 characters are kept: "0:90".
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The settings are copied, but `photos` and `prompts` are kept as references and must outlive the
// dialog.
SettingsDialog::SettingsDialog(wxWindow* parent, const MovieSettings& settings, std::uint32_t rows,
                               const PathList& photos, const std::vector<std::string_view>& leftOut,
                               Prompts& prompts)
    : wxDialog(parent, wxID_ANY, _("Movie settings"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_settings(settings),
      m_rows(rows),
      m_photos(photos),
      m_prompts(prompts) {
  const MovieSettings defaults;
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY,
                               _("An empty field keeps the default, shown in grey. The settings "
                                 "hold until ovix is closed.")),
              Whole());

  // Label, value, unit, and what the setting sets.
  auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
  // The grid fills its cells in order, so each setting must add exactly four items. A spacer
  // stands in where there is no unit; without it all later rows would shift by one cell.
  grid->AddGrowableCol(1);
  for (const Setting& setting : Settings()) {
    if (std::find(leftOut.begin(), leftOut.end(), setting.option) != leftOut.end()) continue;
    const wxString name = wxString::FromUTF8(std::string(setting.option));
    // The row keeps the setting's address, and TransferDataFromWindow compares addresses, so
    // Settings() must hand out the same lasting objects on every call.
    Row row{&setting};
    if (setting.option == "output") {
      // The file is picked, or typed.
      auto* pick = new wxButton(this, wxID_ANY, _("Output..."), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "pick-output");
      pick->Bind(wxEVT_BUTTON, &SettingsDialog::OnPickOutput, this);
      grid->Add(pick, Label());
    } else {
      grid->Add(new wxStaticText(this, wxID_ANY, LabelOf(setting.option)), Label());
    }
    const std::string value = setting.show(settings, rows);
    if (IsSwitch(setting)) {
      row.check = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, name);
      row.check->SetValue(value == "on");
      grid->Add(row.check, Label());
      grid->AddSpacer(0);
    } else {
      // A value at its default stays empty, so that it follows the rows:
      // the tilt range's default depends on them.
      const std::string byDefault = setting.show(defaults, rows);
      // The comparison is by text, so a typed value that equals the default also comes back as an
      // empty field.
      row.field = new wxTextCtrl(this, wxID_ANY,
                                 value == byDefault ? wxString() : wxString::FromUTF8(value),
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
      row.field->SetHint(setting.option == "output" ? _("DIR/output.mov")
                                                    : wxString::FromUTF8(byDefault));
      row.field->SetToolTip(wxString::FromUTF8(std::string(setting.valueName)));
      // Wide enough for the longest angles and the output's hint, with the
      // field's own padding.
      row.field->SetMinSize(wxSize(std::max(row.field->GetTextExtent("-360.5:-360.5").x,
                                            row.field->GetTextExtent("DIR/output.mov").x) +
                                       32,
                                   -1));
      grid->Add(row.field, Field());
      if (IsAngle(setting))
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("°")),
                  wxSizerFlags().CentreVertical());
      else
        grid->AddSpacer(0);
    }
    grid->Add(new wxStaticText(this, wxID_ANY, HelpOf(setting, rows)), Label());
    m_fields.push_back(row);
  }
  column->Add(grid, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT, kBorder));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* reset = new wxButton(this, wxID_ANY, _("Defaults"));
  reset->Bind(wxEVT_BUTTON, &SettingsDialog::OnDefaults, this);
  buttons->Add(reset, wxSizerFlags().Border(wxALL, kBorder));
  buttons->AddStretchSpacer();
  // OK makes wxDialog call TransferDataFromWindow, and the dialog stays open when that returns
  // false.
  buttons->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Border(wxALL, kBorder));
  column->Add(buttons, wxSizerFlags().Expand().Border(wxALL, kBorder));
  SetSizerAndFit(column);
  CentreOnParent();
}

wxWindow* SettingsDialog::Control(std::string_view option) const {
  for (const Row& row : m_fields)
    if (row.setting->option == option)
      return row.field ? static_cast<wxWindow*>(row.field) : static_cast<wxWindow*>(row.check);
  return nullptr;
}

void SettingsDialog::OnPickOutput(wxCommandEvent&) {
  // The button that leads here is made along with the output row, so the lookup finds it. The cast
  // relies on "output" being a setting with a value, not a switch.
  wxTextCtrl* field = static_cast<wxTextCtrl*>(Control("output"));
  if (const std::optional<wxString> file = m_prompts.PickOutputFile(this, field->GetValue()))
    field->SetValue(*file);
}

// An empty field already means the default, but a check box has no empty state and needs the
// default's own value. m_settings stays untouched until OK.
void SettingsDialog::OnDefaults(wxCommandEvent&) {
  const MovieSettings defaults;
  for (Row& row : m_fields) {
    if (row.field) row.field->Clear();
    if (row.check) row.check->SetValue(row.setting->show(defaults, m_rows) == "on");
  }
}

bool SettingsDialog::TransferDataFromWindow() {
  // From the defaults, the settings left out kept as they are, every field
  // read through its setting's own check.
  MovieSettings result;
  std::string problem;
  for (const Setting& setting : Settings()) {
    if (std::none_of(m_fields.begin(), m_fields.end(),
                     [&](const Row& row) { return row.setting == &setting; }) &&
        problem.empty())
      problem = setting.apply(setting.show(m_settings, m_rows), &result);
  }
  const Row* wrong = nullptr;
  for (const Row& row : m_fields) {
    if (!problem.empty()) break;
    const std::string value =
        row.check ? (row.check->GetValue() ? "on" : "off") : Trimmed(row.field->GetValue());
    // `result` already holds the default, so an empty field has nothing to apply. A switch never
    // gets here empty.
    if (value.empty()) continue;
    problem = row.setting->apply(value, &result);
    if (!problem.empty()) wrong = &row;
  }
  // The checks between values need the complete result, so they follow the single fields, and the
  // images come last. Each step runs only while `problem` is empty, so the user sees the first
  // problem alone.
  if (problem.empty()) problem = CheckSettings(result, m_rows);
  if (problem.empty() && !m_photos.empty()) CheckWidthAgainstImages(result, m_photos, &problem);
  if (problem.empty()) {
    m_settings = result;
    return true;
  }
  // A message names its option first: "--start 400,0: ...".
  for (const Row& row : m_fields)
    if (!wrong && problem.rfind("--" + std::string(row.setting->option) + " ", 0) == 0)
      wrong = &row;
  // The labels go in only now, because the search above matches the option's name. `wrong` stays
  // null when the message starts with no shown option, and then the box appears without moving the
  // focus.
  m_prompts.ShowNotice(this, ShownText(InSettingLabels(problem)), Notice::kError);
  if (wrong) {
    wxWindow* control =
        wrong->field ? static_cast<wxWindow*>(wrong->field) : static_cast<wxWindow*>(wrong->check);
    control->SetFocus();
    // With the whole text selected, typing replaces the bad value.
    if (wrong->field) wrong->field->SelectAll();
  }
  return false;
}

}  // namespace ovix
