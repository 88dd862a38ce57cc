/*
 * Reads, checks and shows the movie's settings through a table that pairs an Apply with a Show
 * function for each. Apply parses the text and stores it only once it is good, returning an empty
 * string or the message; Show turns the stored value back into text. Options may come in any
 * order, so checks that need a second setting, the row count or the photos' width wait for
 * CheckSettings and CheckWidth. MovieObject fills in the matrix size and the default tilt, and the
 * tilt and start checks go through it to judge the range the movie will really have.
 */
#include "convert/movie_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "movie/track_skeleton.h"

namespace ovix {

namespace {

constexpr unsigned kMinWidth = 16;

// "--pan 0:400: " and the reason.
std::string Bad(std::string_view option, std::string_view value, const std::string& why) {
  return "--" + std::string(option) + " " + std::string(value) + ": " + why;
}

// A decimal number as written ("90", "-12.5", "1e2"), with nothing around it.
// No "inf", "nan" or hexadecimal: from_chars would take them, and no angle is one.
std::optional<double> Number(std::string_view text) {
  // from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789.-eE") != std::string_view::npos)
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The character test above still lets "1-2" and "1.2.3" through; they fail here because parsing
  // stops before the end of the text. "1e999" fails through `ec`, as out of range.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Whole decimal numbers only: "85.5" stops at the point and is refused, and a number too big for
// long long comes back as an error. Negative numbers pass, so callers check the range.
std::optional<long long> WholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Shortest text that reads back as the same float: 270, 0.5, -12.25.
std::string Text(float value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 32 bytes hold any float
  // to_chars writes no terminating zero, so the string is built from the two ends.
  return std::string(buffer, end);
}

std::string PairText(float a, char separator, float b) { return Text(a) + separator + Text(b); }

// Holds doubles so that limits are checked on the number as typed, before it is narrowed to float.
struct Pair {
  double first = 0, second = 0;
};

// "A:B" (or "A,B"), each a number; empty with the message otherwise.
std::optional<Pair> ReadPair(std::string_view option, std::string_view value, char separator,
                             std::string_view form, std::string* message) {
  // Splits at the first separator. A second one stays in the right half and makes it fail as a
  // number: "0:90:180" is refused because of "90:180".
  const std::size_t at = value.find(separator);
  if (at == std::string_view::npos) {
    *message = Bad(option, value, "expected " + std::string(form));
    return std::nullopt;
  }
  const std::string_view a = value.substr(0, at), b = value.substr(at + 1);
  const auto first = Number(a), second = Number(b);
  // Only one half is named in the message: the first if it is bad, even when both are, otherwise
  // the second.
  if (!first || !second) {
    *message = Bad(option, value, "'" + std::string(first ? b : a) + "' is not a number");
    return std::nullopt;
  }
  return Pair{*first, *second};
}

// Whether a switch's value is on; false with the message for any other word.
bool SwitchValue(std::string_view option, std::string_view value, bool* on, std::string* message) {
  // An empty value is the switch given by its name alone, which turns it on.
  if (value.empty() || value == "on") {
    *on = true;
    return true;
  }
  if (value == "off") {
    *on = false;
    return true;
  }
  *message = Bad(option, value, "expected on or off");
  return false;
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Both ends count as inside.
bool Within(double value, double low, double high) { return value >= low && value <= high; }

// ---- The settings, each read and checked in one place ----------------------

std::string ApplyPan(std::string_view value, MovieSettings* s) {
  std::string message;
  const auto pan = ReadPair("pan", value, ':', "MIN:MAX", &message);
  if (!pan) return message;
  if (!Within(pan->first, -360, 360) || !Within(pan->second, -360, 360))
    return Bad("pan", value, "each angle must lie within -360..360");
  if (pan->first >= pan->second) return Bad("pan", value, "MIN must be less than MAX");
  // The limits on each angle still allow a span of 720, as in -360:360, so the span needs its own
  // check. -180:180 spans exactly 360, passes and wraps.
  if (pan->second - pan->first > 360)
    return Bad("pan", value, "the range spans more than 360 degrees");
  s->object.minPan = static_cast<float>(pan->first);
  s->object.maxPan = static_cast<float>(pan->second);
  // Only a whole turn wraps; a part of one stops at its ends.
  if (pan->second - pan->first == 360)
    s->object.controlSettings |= control::kWrapPan;
  else
    s->object.controlSettings &= ~control::kWrapPan;
  return {};
}

std::string ShowPan(const MovieSettings& s, std::uint32_t) {
  return PairText(s.object.minPan, ':', s.object.maxPan);
}

// Unlike the pan, the two ends may come in either order, since the top row's tilt can be the
// larger, as in the default 180:-180. Equal ends pass too, because they suit a single row;
// CheckSettings refuses them once it knows there are more.
std::string ApplyTilt(std::string_view value, MovieSettings* s) {
  std::string message;
  const auto tilt = ReadPair("tilt", value, ':', "TOP:BOTTOM", &message);
  if (!tilt) return message;
  if (!Within(tilt->first, -180, 180) || !Within(tilt->second, -180, 180))
    return Bad("tilt", value, "each angle must lie within -180..180");
  s->object.minTilt = static_cast<float>(tilt->first);
  s->object.maxTilt = static_cast<float>(tilt->second);
  // Without this mark MovieObject would replace the two angles with the default for the row count.
  s->tiltGiven = true;
  return {};
}

std::string ShowTilt(const MovieSettings& s, std::uint32_t rows) {
  // Before the row count is known, the default of more than one row.
  const ObjiFields o = MovieObject(s, 1, rows == 0 ? 2 : rows);
  return PairText(o.minTilt, ':', o.maxTilt);
}

std::string ApplyStart(std::string_view value, MovieSettings* s) {
  std::string message;
  const auto start = ReadPair("start", value, ',', "PAN,TILT", &message);
  if (!start) return message;
  // The ranges may still change (options come in any order): CheckSettings
  // holds the start against them once all are read.
  if (!Within(start->first, -360, 360) || !Within(start->second, -180, 180))
    return Bad("start", value, "the pan must lie within -360..360 and the tilt within -180..180");
  s->object.defaultPan = static_cast<float>(start->first);
  s->object.defaultTilt = static_cast<float>(start->second);
  // Only a given start is held against the ranges. That way --pan 90:180 alone is accepted,
  // although the default start pan of 0 lies outside it.
  s->startGiven = true;
  return {};
}

std::string ShowStart(const MovieSettings& s, std::uint32_t) {
  return PairText(s.object.defaultPan, ',', s.object.defaultTilt);
}

std::string ApplyFieldOfView(std::string_view value, MovieSettings* s) {
  std::string message;
  const auto fov = ReadPair("fov", value, ':', "MIN:MAX", &message);
  if (!fov) return message;
  if (!Within(fov->first, 1, 179) || !Within(fov->second, 1, 179))
    return Bad("fov", value, "each angle must lie within 1..179");
  if (fov->first >= fov->second) return Bad("fov", value, "MIN must be less than MAX");
  s->object.minFieldOfView = static_cast<float>(fov->first);
  // The upper angle is both the widest view and the opening one: 10:90 stores 10 as the minimum
  // and 90 in the other two fields, so the movie opens fully zoomed out.
  s->object.fieldOfView = s->object.defaultFieldOfView = static_cast<float>(fov->second);
  return {};
}

std::string ShowFieldOfView(const MovieSettings& s, std::uint32_t) {
  return PairText(s.object.minFieldOfView, ':', s.object.fieldOfView);
}

std::string ApplyZoom(std::string_view value, MovieSettings* s) {
  bool on = false;
  std::string message;
  if (!SwitchValue("zoom", value, &on, &message)) return message;
  // Only the zoom bit changes; the wrap and reverse bits share the same word and must survive.
  if (on)
    s->object.controlSettings |= control::kCanZoom;
  else
    s->object.controlSettings &= ~control::kCanZoom;
  return {};
}

std::string ShowZoom(const MovieSettings& s, std::uint32_t) {
  return OnOff((s.object.controlSettings & control::kCanZoom) != 0);
}

std::string ApplyDragScale(std::string_view value, MovieSettings* s) {
  const auto scale = Number(value);
  if (!scale) return Bad("drag-scale", value, "not a number");
  if (*scale <= 0) return Bad("drag-scale", value, "the scale must be more than 0");
  // A value such as 1e300 is a finite double but too large for a float, so it is tested after
  // narrowing.
  if (!std::isfinite(static_cast<float>(*scale)))
    return Bad("drag-scale", value, "the scale is too large");
  s->object.mouseMotionScale = static_cast<float>(*scale);
  return {};
}

std::string ShowDragScale(const MovieSettings& s, std::uint32_t) {
  return Text(s.object.mouseMotionScale);
}

// The movie's default reverses both controls; turning the drag's pan or tilt
// the other way clears that one.
std::string ApplyReverse(const char* option, std::uint32_t bit, std::string_view value,
                         MovieSettings* s) {
  bool on = false;
  std::string message;
  if (!SwitchValue(option, value, &on, &message)) return message;
  // On clears the bit and off sets it, the opposite of the zoom switch.
  if (on)
    s->object.controlSettings &= ~bit;
  else
    s->object.controlSettings |= bit;
  return {};
}

std::string ApplyReverseDrag(std::string_view value, MovieSettings* s) {
  return ApplyReverse("reverse-drag", control::kReverseHControl, value, s);
}

std::string ShowReverseDrag(const MovieSettings& s, std::uint32_t) {
  // The bit is set when the drag is not reversed, so a clear bit shows as "on", mirroring
  // ApplyReverse.
  return OnOff((s.object.controlSettings & control::kReverseHControl) == 0);
}

std::string ApplyReverseTilt(std::string_view value, MovieSettings* s) {
  return ApplyReverse("reverse-tilt", control::kReverseVControl, value, s);
}

std::string ShowReverseTilt(const MovieSettings& s, std::uint32_t) {
  return OnOff((s.object.controlSettings & control::kReverseVControl) == 0);
}

std::string ApplyQuality(std::string_view value, MovieSettings* s) {
  const auto quality = WholeNumber(value);
  // The range is checked on the long long, before narrowing: 4294967381 is refused here, where a
  // 32-bit int would have wrapped it to 85.
  if (!quality || *quality < 1 || *quality > 100)
    return Bad("quality", value, "the quality must be a whole number from 1 to 100");
  s->quality = static_cast<int>(*quality);
  return {};
}

std::string ShowQuality(const MovieSettings& s, std::uint32_t) { return std::to_string(s.quality); }

std::string ApplyWidth(std::string_view value, MovieSettings* s) {
  const auto width = WholeNumber(value);
  // The photos' width is not known yet, so only the general frame limit applies here; CheckWidth
  // compares with the photos later.
  if (!width || *width < kMinWidth || *width > kMaxFrameSide)
    return Bad("width", value,
               "the width must be a whole number of pixels from " + std::to_string(kMinWidth) +
                   " to the photos' width");
  s->width = static_cast<unsigned>(*width);
  return {};
}

std::string ShowWidth(const MovieSettings& s, std::uint32_t) {
  // The stored 0 means the photos' own width, which is shown as empty text and not as a number
  // ApplyWidth would refuse.
  return s.width == 0 ? std::string() : std::to_string(s.width);
}

std::string ApplyFlipPan(std::string_view value, MovieSettings* s) {
  std::string message;
  // SwitchValue writes to the flag only for a word it knows, so it can be handed the setting
  // itself and a bad value leaves it as it was.
  return SwitchValue("flip-pan", value, &s->flipPan, &message) ? std::string() : message;
}

std::string ShowFlipPan(const MovieSettings& s, std::uint32_t) { return OnOff(s.flipPan); }

std::string ApplyFlipTilt(std::string_view value, MovieSettings* s) {
  std::string message;
  return SwitchValue("flip-tilt", value, &s->flipTilt, &message) ? std::string() : message;
}

std::string ShowFlipTilt(const MovieSettings& s, std::uint32_t) { return OnOff(s.flipTilt); }

std::string ApplyAnyCase(std::string_view value, MovieSettings* s) {
  std::string message;
  return SwitchValue("any-case", value, &s->anyCase, &message) ? std::string() : message;
}

std::string ShowAnyCase(const MovieSettings& s, std::uint32_t) { return OnOff(s.anyCase); }

std::string ApplyOutput(std::string_view value, MovieSettings* s) {
  // An empty `output` already stands for the default file, so an empty name is refused here
  // instead of quietly selecting that default.
  if (value.empty()) return Bad("output", value, "the file name is empty");
  s->output = std::string(value);
  return {};
}

std::string ShowOutput(const MovieSettings& s, std::uint32_t) { return s.output; }

std::string ApplyAutoOrient(std::string_view value, MovieSettings* s) {
  std::string message;
  return SwitchValue("auto-orient", value, &s->autoOrient, &message) ? std::string() : message;
}

std::string ShowAutoOrient(const MovieSettings& s, std::uint32_t) { return OnOff(s.autoOrient); }

// Takes digits in either case and gives -1 for any other character, which ApplyBackground uses to
// test the whole text before it calculates with the digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ApplyBackground(std::string_view value, MovieSettings* s) {
  struct Named {
    std::string_view name;
    std::array<std::uint8_t, 3> rgb;
  };
  static constexpr Named kNamed[] = {{"white", {255, 255, 255}},
                                     {"black", {0, 0, 0}},
                                     {"grey", {128, 128, 128}},
                                     {"gray", {128, 128, 128}}};
  // Names must match exactly, in lower case. They are stored as plain colours, so "white" is later
  // shown as #ffffff.
  for (const Named& named : kNamed)
    if (value == named.name) {
      s->background = named.rgb;
      s->backgroundGiven = true;
      return {};
    }
  // substr(1) throws on an empty view, hence the test first.
  const std::string_view digits = value.empty() ? value : value.substr(1);
  const bool hex =
      !value.empty() && value.front() == '#' && (digits.size() == 6 || digits.size() == 3) &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; });
  if (!hex) return Bad("background", value, "expected #RRGGBB, #RGB, white, black or grey");
  for (int c = 0; c < 3; ++c) {
    // Two digits make one byte, the first worth 16 times its value. A single digit times 17 is
    // that digit written twice: in #4a0, 4 gives 68 (44 in hex) and a gives 170 (aa), so the
    // colour equals #44aa00.
    const int value8 = digits.size() == 6
                           ? HexDigit(digits[2 * c]) * 16 + HexDigit(digits[2 * c + 1])
                           : HexDigit(digits[c]) * 17;  // #RGB: each digit twice
    s->background[c] = static_cast<std::uint8_t>(value8);
  }
  // Black has the same bytes as the unset default, so only this flag tells a chosen black from no
  // background at all.
  s->backgroundGiven = true;
  return {};
}

std::string ShowBackground(const MovieSettings& s, std::uint32_t) {
  if (!s.backgroundGiven) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  // Each byte is written as its high four bits and then its low four, so there are always six
  // digits: 128 becomes "80" and grey reads #808080.
  for (const std::uint8_t c : s.background) {
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  return text;
}

}  // namespace

const std::vector<Setting>& Settings() {
  // Built once, on the first call, and never changed after that, so references to it and the
  // pointers FindSetting returns stay good until the program exits. Each option name is repeated
  // in its Apply function for the messages, and the two must be changed together.
  static const std::vector<Setting> settings = {
      {"pan", "MIN:MAX", "pan range; only a whole turn wraps (default 0:360)", ApplyPan, ShowPan},
      {"tilt", "TOP:BOTTOM", "tilt of the end rows (default 180:-180; one row 0:0)", ApplyTilt,
       ShowTilt},
      {"start", "PAN,TILT", "start view (default 0,0)", ApplyStart, ShowStart},
      {"fov", "MIN:MAX", "closest and start field of view (default 10:120)", ApplyFieldOfView,
       ShowFieldOfView},
      {"zoom", "", "the viewer may zoom", ApplyZoom, ShowZoom},
      {"drag-scale", "DEGREES", "turn of a drag across the movie (default 270)", ApplyDragScale,
       ShowDragScale},
      {"reverse-drag", "", "turn the pan the other way (for a turntable turned so)",
       ApplyReverseDrag, ShowReverseDrag},
      {"reverse-tilt", "", "turn the tilt the other way", ApplyReverseTilt, ShowReverseTilt},
      {"quality", "N", "JPEG quality of the frames, 1..100 (default 85)", ApplyQuality,
       ShowQuality},
      {"width", "W", "frame width in pixels (default: the photos')", ApplyWidth, ShowWidth},
      {"flip-pan", "", "reverse the order of the columns", ApplyFlipPan, ShowFlipPan},
      {"flip-tilt", "", "reverse the order of the rows", ApplyFlipTilt, ShowFlipTilt},
      {"any-case", "", "also read .JPG, .Png..., and .jpeg .jpe .tiff", ApplyAnyCase, ShowAnyCase},
      {"output", "FILE", "write the movie to FILE (default DIR/output.mov)", ApplyOutput,
       ShowOutput},
      {"auto-orient", "", "turn each photo as its EXIF orientation says", ApplyAutoOrient,
       ShowAutoOrient},
      {"background", "COLOR", "lay transparent pixels on COLOR (default: as stored)", ApplyBackground,
       ShowBackground},
  };
  return settings;
}

const Setting* FindSetting(std::string_view option) {
  for (const Setting& setting : Settings())
    if (setting.option == option) return &setting;
  return nullptr;
}

std::string CheckSettings(const MovieSettings& s, std::uint32_t rows) {
  // A row count of 0 (not known) or 1 passes. The message shows the stored angles, not the text as
  // typed, so +90:90.0 is reported as 90:90.
  if (s.tiltGiven && rows > 1 && s.object.minTilt == s.object.maxTilt)
    return Bad("tilt", ShowTilt(s, rows),
               "the first and the last row need different tilts when there are " +
                   std::to_string(rows) + " rows");
  if (s.startGiven) {
    // The start is compared with the range the movie will have, default tilt included. An unknown
    // row count of 0 is raised to 1, so no object with zero rows is asked for.
    const ObjiFields o = MovieObject(s, 1, std::max<std::uint32_t>(rows, 1));
    // Angles are compared as numbers, not as directions: a start pan of -90 is refused for the
    // range 0:360, although it points the same way as 270.
    if (!Within(o.defaultPan, o.minPan, o.maxPan))
      return Bad("start", ShowStart(s, rows),
                 "the pan lies outside the pan range " + ShowPan(s, rows));
    // Without --tilt and with the row count unknown, any tilt may still fit.
    const bool tiltKnown = s.tiltGiven || rows != 0;
    // The tilt range may run downwards, as 180:-180 does, so its ends are put in order first. With
    // one row and no --tilt the range is 0:0, and a start of 0,30 is refused.
    const float low = std::min(o.minTilt, o.maxTilt), high = std::max(o.minTilt, o.maxTilt);
    if (tiltKnown && !Within(o.defaultTilt, low, high))
      return Bad("start", ShowStart(s, rows),
                 "the tilt lies outside the tilt range " + ShowTilt(s, rows));
  }
  return {};
}

std::string CheckWidth(const MovieSettings& s, std::uint64_t photoWidth) {
  // A width equal to the photos' passes: for photos 4000 wide, 4000 is accepted and 4001 gets the
  // message.
  if (s.width == 0 || s.width <= photoWidth) return {};
  return Bad("width", std::to_string(s.width),
             "the photos are " + std::to_string(photoWidth) +
                 " pixels wide, and frames are never made wider");
}

ObjiFields MovieObject(const MovieSettings& s, std::uint32_t columns, std::uint32_t rows) {
  // Works on a copy, so the settings stay as given and can be asked again with another row count.
  ObjiFields o = s.object;
  o.columns = columns;
  o.rows = rows;
  // The default tilt depends on the number of rows, so it is worked out on each call and not
  // stored. Until a tilt is given, the angles held in the settings' object are ignored.
  if (!s.tiltGiven) {
    const ObjiFields node = ObjectNode(columns, rows);
    o.minTilt = node.minTilt;
    o.maxTilt = node.maxTilt;
  }
  return o;
}

}  // namespace ovix
