#pragma once
// qtvrGUIDialog: the main dialog of the program. The user picks the image
// directory, sees the frame matrix in the preview, sets Rows and the two
// flips, and makes the movie with "Make QTVR".

#include <wx/dialog.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "collect/dir_walk.h"
#include "convert/conversion.h"
#include "frames/thumbnails.h"
#include "gui/prompts.h"

class wxButton;
class wxCheckBox;
class wxHtmlWindow;
class wxSpinCtrl;
class wxSpinEvent;
class wxSizer;
class wxStaticBox;
class wxTextCtrl;

namespace ovix {

class ThumbnailView;

/// The text of the help box, line by line.
extern const char kHelpText[];

class qtvrGUIDialog : public wxDialog {
 public:
  // Control ids, taken from the toolkit's allocator in this order; each
  // control's window name is its id's name.
  static const long ID_TEXTCTRL1;    // working directory
  static const long ID_BUTTON1;      // "Browse..."
  static const long ID_HTMLWINDOW1;  // preview
  static const long ID_SPINCTRL2;    // Images
  static const long ID_STATICTEXT2;  // "Images"
  static const long ID_SPINCTRL1;    // Rows
  static const long ID_STATICTEXT1;  // "Rows"
  static const long ID_CHECKBOX1;    // "Flip Pan"
  static const long ID_CHECKBOX2;    // "Flip Tilt"
  static const long ID_BUTTON3;      // help toggle
  static const long ID_TEXTCTRL2;    // help text
  static const long ID_BUTTON2;      // "Make QTVR"
  static const long ID_BUTTON4;      // "Settings..."
  static const long ID_CHECKBOX3;    // "Also make a web page"

  /// Builds the dialog, centred over `parent` or the screen. `prompts` picks
  /// directories and shows messages, and must outlive the dialog.
  qtvrGUIDialog(wxWindow* parent, wxWindowID id, Prompts& prompts);
  ~qtvrGUIDialog() override;

  /// The images of the chosen directory in scan order, and their number.
  const PathList& ImagePaths() const { return m_imagePaths; }
  std::uint32_t ImageCount() const { return m_imageCount; }
  /// The static box around the help text, shown and hidden with it.
  wxStaticBox* HelpBox() const { return m_helpBox; }

  /// How Make QTVR builds the movie (its progress observer is the dialog's
  /// own; the flips of its settings preset the check boxes, the rest preset
  /// the settings dialog), and, for tests,
  /// where its console lines go (standard output by default).
  void SetConversionOptions(const ConversionOptions& options);
  void SetConsole(std::FILE* out) { m_console = out; }
  /// For tests: how the preview's thumbnails are made, and the clock that
  /// paces the page as they arrive (the steady clock when empty). Drops those
  /// made so far.
  void SetThumbnailOptions(ThumbnailStore::Options options,
                           std::function<std::chrono::steady_clock::time_point()> now = {});
  /// The preview's pictures.
  const ThumbnailView& Thumbnails() const { return *m_thumbnails; }

  void OnBrowseClick(wxCommandEvent& event);
  void OnRowsChange(wxSpinEvent& event);
  void OnFlipPanClick(wxCommandEvent& event);
  void OnFlipTiltClick(wxCommandEvent& event);
  void OnHelpToggleClick(wxCommandEvent& event);
  void OnMakeQtvrClick(wxCommandEvent& event);
  /// Opens the settings dialog; its settings, once accepted, make the movies.
  void OnSettingsClick(wxCommandEvent& event);
  /// The movie's settings as Make QTVR uses them (the flips as the options'
  /// last set, the check boxes say which hold now).
  const MovieSettings& Settings() const { return m_options.settings; }
  /// Shows the frame matrix of the current paths, Rows and flips.
  void UpdatePreview();
  /// Scans the chosen directory again, as Browse does after the pick.
  void ScanDirectory();

 private:
  // The areas of the window from top to bottom, each built into its sizer.
  wxSizer* DirectoryArea();
  wxSizer* ContentArea();
  wxSizer* OptionsColumn();
  wxSizer* HelpArea();
  wxSizer* PublishArea();
  wxButton* MakeButton();
  // After the movie of `directory`: its web page, and what the user is told.
  void MakeWebPage(const wxString& created);
  // Makes the thumbnails again when `before` made the frames look otherwise
  // than the settings now do (turned, laid on a colour).
  void FollowFrameLook(const MovieSettings& before);

  Prompts& m_prompts;
  wxTextCtrl* m_directoryField = nullptr;
  wxButton* m_browseButton = nullptr;
  wxHtmlWindow* m_preview = nullptr;
  wxSpinCtrl* m_imagesField = nullptr;
  wxSpinCtrl* m_rowsField = nullptr;
  wxCheckBox* m_flipPan = nullptr;
  wxCheckBox* m_flipTilt = nullptr;
  wxButton* m_helpButton = nullptr;
  wxStaticBox* m_helpBox = nullptr;
  wxTextCtrl* m_helpText = nullptr;
  wxButton* m_makeButton = nullptr;
  wxButton* m_settingsButton = nullptr;
  wxCheckBox* m_webPage = nullptr;
  std::unique_ptr<ThumbnailView> m_thumbnails;

  std::string m_directory;  // the chosen directory, as the file system names it
  PathList m_imagePaths;
  std::uint32_t m_imageCount = 0;

  ConversionOptions m_options;
  std::FILE* m_console = stdout;
  bool m_thumbnailsGiven = false;  // by SetThumbnailOptions, which the settings leave alone
};

}  // namespace ovix
