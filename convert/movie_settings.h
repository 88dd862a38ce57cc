#pragma once
// What a publisher may set about the movie: the object node's player settings
// (pan and tilt ranges, start view, field of view, zoom, drag direction and
// scale) and, beside them, how the frames are made (JPEG quality, width, the
// two flips of the frame order). Every setting is one entry of Settings(),
// which both the command line and the dialog read: its name, its value's
// form, and the one function that reads and checks a value for it.
//
// With every setting at its default the movie is byte for byte the one
// written without settings.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame_limits.h"
#include "movie/atom_records.h"

namespace ovix {

struct MovieSettings {
  /// The object node as written; its columns and rows come from the matrix,
  /// and its tilt range from the row count unless `tiltGiven`.
  ObjiFields object;
  bool tiltGiven = false;
  /// Whether the start view was set; only a given start must lie in the ranges.
  bool startGiven = false;
  /// JPEG quality of every frame, 1 to 100.
  int quality = kFrameJpegQuality;
  /// Frame width in pixels; 0 keeps the photos' own size.
  unsigned width = 0;
  /// The frame order of MatrixSourceIndex.
  bool flipPan = false;
  bool flipTilt = false;
  /// Whether the scan collects the image suffixes in any case, and the
  /// longer .jpeg .jpe .tiff, instead of the seven lower-case ones only.
  bool anyCase = false;
  /// Where the movie is written; empty for "output.mov" in the directory.
  std::string output;
  /// Whether each photo is turned and mirrored as its EXIF orientation says.
  bool autoOrient = false;
  /// Whether pixels that are not opaque are laid on `background` (sRGB).
  bool backgroundGiven = false;
  std::array<std::uint8_t, 3> background{};
};

/// One setting, as an option ("--pan MIN:MAX") and as a dialog field.
struct Setting {
  std::string_view option;     // "pan", given as --pan
  std::string_view valueName;  // "MIN:MAX"; empty for a switch
  std::string_view help;       // what it sets, one line
  /// Reads `value` into `settings`. A switch takes "" or "on" (set) and "off"
  /// (clear). Returns "" when the value is good; otherwise the message, which
  /// names the option, the value and why, and `settings` is unchanged.
  std::string (*apply)(std::string_view value, MovieSettings* settings);
  /// The setting's value in `settings` as `apply` reads it ("0:360"; "on" or
  /// "off" for a switch), for a movie of `rows` rows (the tilt range's
  /// default depends on it; 0 when not known yet).
  std::string (*show)(const MovieSettings& settings, std::uint32_t rows);
};

/// Every setting, in the order --help lists them.
const std::vector<Setting>& Settings();

/// The setting named `option` (without "--"), or null.
const Setting* FindSetting(std::string_view option);

/// The checks that involve more than one value: a start given with --start
/// must lie within the pan and tilt ranges, and a tilt range of one angle
/// needs a single row. `rows` is the movie's row count, 0 when not known yet
/// (then the row checks wait). "" when the settings hold together, otherwise
/// the message naming the option and the value.
std::string CheckSettings(const MovieSettings& settings, std::uint32_t rows);

/// A width must not exceed the photos': "" when `settings.width` is 0 or at
/// most `photoWidth` (the first photo's width), otherwise the message.
std::string CheckWidth(const MovieSettings& settings, std::uint64_t photoWidth);

/// The object node the movie of `columns` x `rows` views is written with.
ObjiFields MovieObject(const MovieSettings& settings, std::uint32_t columns, std::uint32_t rows);

}  // namespace ovix
