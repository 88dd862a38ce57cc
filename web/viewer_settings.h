#pragma once
// What the viewer is told about a movie: the matrix of views and how input
// moves through it, taken from the object's settings as the movie states them.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/object_description.h"

namespace ovix {

struct ViewerSettings {
  std::uint32_t width = 0;  // of a frame, in pixels
  std::uint32_t height = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t viewStates = 1;
  std::uint32_t defaultState = 0;  // 0-based
  std::uint32_t mouseDownState = 0;
  std::uint32_t startColumn = 0;  // the view nearest defaultPan and defaultTilt
  std::uint32_t startRow = 0;
  bool wrapPan = false;
  bool wrapTilt = false;
  bool reverseH = false;
  bool reverseV = false;
  bool swap = false;
  /// A horizontal drag turns to lower columns: the movie's reverseH, unless
  /// the pictures show which way makes the surface follow the pointer.
  bool dragReverseH = false;
  double panStep = 0;        // degrees between neighbouring columns
  double tiltStep = 0;       // ... and rows
  double dragDegrees = 180;  // turned by a drag across the whole view
  bool canZoom = false;
  double minFieldOfView = 0;  // the closest zoom
  double fieldOfView = 0;     // the widest, where the whole frame shows
  double startFieldOfView = 0;
  bool autoplay = false;
  bool palindrome = false;
  double viewsPerSecond = 0;  // of auto-rotation; the sign gives its direction
  /// The sample of the image track shown for each view: view state, then
  /// row, then column.
  std::vector<std::uint32_t> frames;
  /// Set by the export: the page's title, and the sizes the frames come in,
  /// largest first, each with its folder relative to the site.
  std::string title;
  struct Size {
    unsigned width = 0;
    unsigned height = 0;
    std::string path;
  };
  std::vector<Size> sizes;
};

/// The version of the settings' layout, which every viewer script reads first.
constexpr int kSettingsFormat = 1;

/// A full turn of auto-rotation takes at least this long, however short the
/// movie's views are.
constexpr double kShortestTurnSeconds = 3.0;

/// The viewer's settings for `movie`; `autoplay` turns auto-rotation on even
/// when the movie does not ask for it. False with the reason when the movie is
/// not an object movie or its image track lacks frames of the views.
bool SettingsFor(const ObjectDescription& movie, bool autoplay, ViewerSettings* out,
                 std::string* err);

/// What the command line of ovix-web sets over any movie's own settings.
struct ViewerOverrides {
  /// The drag's pan turns the other way from the one chosen.
  bool reverseDrag = false;
  /// The drag keeps the movie's control bits, whatever the pictures show.
  bool dragAsMovie = false;
  /// The start view, 0-based, in place of the one nearest the movie's start angles.
  bool startGiven = false;
  std::uint32_t startColumn = 0;
  std::uint32_t startRow = 0;
};

/// Reads a start view "COLUMN,ROW" (two whole numbers from 0) into
/// `overrides`. False with the message, naming the option and the value.
bool ReadStartView(const std::string& text, ViewerOverrides* overrides, std::string* err);

/// Applies `overrides` to the settings of a movie. False with the message when
/// the start view lies outside the movie's columns and rows.
bool ApplyOverrides(const ViewerOverrides& overrides, ViewerSettings* settings, std::string* err);

/// Sets the drag's horizontal direction: the one that makes the surface
/// follow the pointer when the pictures' `shift` (from SurfaceShift: +1 the
/// next column shows it further right, -1 left, 0 unclear) is clear, the
/// movie does not swap its controls and `overrides` does not keep the
/// movie's bits; else the movie's reverse bit. --reverse-drag then turns it
/// round. Returns whether the pictures decided.
bool ChooseDragDirection(int shift, const ViewerOverrides& overrides, ViewerSettings* settings);

/// The sample shown first: the start view in the default view state.
std::uint32_t StartSample(const ViewerSettings& settings);

/// The settings as the JSON object the viewer reads: its frames named by
/// their file within a size folder, in view order.
std::string SettingsJson(const ViewerSettings& settings);

}  // namespace ovix
