#pragma once
// The movie's settings as a small dialog: one row for every setting of
// Settings() (the command line's own table) but those the main dialog shows
// itself, with its value, its form and what it sets, and its default.

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collect/dir_walk.h"
#include "convert/movie_settings.h"

class wxCheckBox;
class wxTextCtrl;

namespace ovix {

class Prompts;

/// The label of the setting `option` in the dialog: "Field of view" for
/// "fov", "Drag scale" for "drag-scale".
std::string SettingLabel(std::string_view option);

/// `message`, when it starts with a setting's option ("--pan 0:400: ..."),
/// as the dialog says it: by the field's label ("Pan 0:400: ...").
std::string InSettingLabels(const std::string& message);

class SettingsDialog : public wxDialog {
 public:
  /// The settings `settings`, for a movie of `rows` rows (0 when not known)
  /// made of `photos` (may be empty), without the settings named in
  /// `leftOut`. A value at its default shows as an empty field with the
  /// default in grey. `prompts` tells what is wrong with a value.
  SettingsDialog(wxWindow* parent, const MovieSettings& settings, std::uint32_t rows,
                 const PathList& photos, const std::vector<std::string_view>& leftOut,
                 Prompts& prompts);

  /// The field or check box of the setting `option` ("pan"), or null. Its
  /// window name is the option.
  wxWindow* Control(std::string_view option) const;

  /// Reads every field into the settings, as OK does. When a value is bad or
  /// the values do not hold together, says which and why, puts the focus on
  /// its field and returns false; the settings are then unchanged.
  bool TransferDataFromWindow() override;

  /// The settings as last accepted.
  const MovieSettings& Result() const { return m_settings; }

 private:
  struct Row {
    const Setting* setting;
    wxTextCtrl* field = nullptr;  // a setting with a value
    wxCheckBox* check = nullptr;  // a switch
  };
  void OnDefaults(wxCommandEvent& event);
  void OnPickOutput(wxCommandEvent& event);

  MovieSettings m_settings;
  std::uint32_t m_rows;
  const PathList& m_photos;
  Prompts& m_prompts;
  std::vector<Row> m_fields;
};

}  // namespace ovix
