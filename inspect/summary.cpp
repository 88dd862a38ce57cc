#include "inspect/summary.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

#include "movie/byte_reader.h"
#include "text/plural.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

// The names of the bits set in `bits`: those of `names`, and "bit N" for
// the others, in bit order.
template <std::size_t N>
std::vector<std::string> BitNames(std::uint32_t bits, const NamedBit (&names)[N]) {
  std::vector<std::string> out;
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if (!(bits & mask)) continue;
    const auto named = std::find_if(std::begin(names), std::end(names),
                                    [&](const NamedBit& b) { return b.bit == mask; });
    out.push_back(named != std::end(names) ? named->name : "bit " + std::to_string(bit));
  }
  return out;
}

std::string Join(const std::vector<std::string>& items) {
  // Only the text summary says "none"; the JSON output writes the same empty list as an empty
  // array.
  if (items.empty()) return "none";
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

// How a field's value reads in the summary.
enum class Reads {
  kNumber,         // as it is: "90", "0.5"
  kCount,          // with its noun: "1 row", "12 columns"
  kMovieType,      // with its name: "1 (grabber-scroller)"
  kControlBits,    // the names of the bits set: "wrap pan, can zoom"
  kAnimationBits,  // likewise
};

// A value of the view map, not of the object's record, that the summary
// gives among the record's fields.
constexpr const char* kFramesPerView = "framesPerView";

// The words of the object's summary lines: each row the words before a
// field of the object's table and how its value reads, in the order the
// lines say them (rows of no field are words alone). A field given by no
// row is not summarised (the versions).
struct SummaryWords {
  const char* line;
  const char* before;
  const char* field;
  Reads reads;
  const char* one;
  const char* many;
};
constexpr SummaryWords kObjectSummary[] = {
    {"matrix", "", "columns", Reads::kCount, "column", "columns"},
    {"matrix", " x ", "rows", Reads::kCount, "row", "rows"},
    {"matrix", ", ", "viewStateCount", Reads::kCount, "view state", "view states"},
    {"matrix", " (default ", "defaultViewState", Reads::kNumber, "", ""},
    {"matrix", ", mouse down ", "mouseDownViewState", Reads::kNumber, "", ""},
    {"matrix", "), ", kFramesPerView, Reads::kCount, "frame", "frames"},
    {"matrix", " per view, view duration ", "viewDuration", Reads::kNumber, "", ""},
    {"angles", "pan ", "minPan", Reads::kNumber, "", ""},
    {"angles", " to ", "maxPan", Reads::kNumber, "", ""},
    {"angles", " (default ", "defaultPan", Reads::kNumber, "", ""},
    {"angles", "), tilt ", "minTilt", Reads::kNumber, "", ""},
    {"angles", " to ", "maxTilt", Reads::kNumber, "", ""},
    {"angles", " (default ", "defaultTilt", Reads::kNumber, "", ""},
    {"angles", "), field of view ", "minFieldOfView", Reads::kNumber, "", ""},
    {"angles", " to ", "fieldOfView", Reads::kNumber, "", ""},
    {"angles", " (default ", "defaultFieldOfView", Reads::kNumber, "", ""},
    {"angles", ")", nullptr, Reads::kNumber, "", ""},
    {"settings", "movie type ", "movieType", Reads::kMovieType, "", ""},
    {"settings", "; control: ", "controlSettings", Reads::kControlBits, "", ""},
    {"settings", "; animation: ", "animationSettings", Reads::kAnimationBits, "", ""},
    {"settings", "; view rate ", "viewRate", Reads::kNumber, "", ""},
    {"settings", ", frame rate ", "frameRate", Reads::kNumber, "", ""},
    {"settings", ", mouse motion scale ", "mouseMotionScale", Reads::kNumber, "", ""},
    {"settings", ", view centre ", "defaultViewCenterH", Reads::kNumber, "", ""},
    {"settings", " ", "defaultViewCenterV", Reads::kNumber, "", ""},
};

// A walk of the object's field table that keeps each field's value by its
// name, whole numbers and reals apart, so that each prints as its kind does.
class SummaryValues {
 public:
  void U16(const char* name, std::uint16_t v) { Whole(name, v); }
  void U32(const char* name, std::uint32_t v) { Whole(name, v); }
  void Hex32(const char* name, std::uint32_t v) { Whole(name, v); }
  void F32(const char* name, float v) { m_values[name] = {false, 0, v}; }
  void Whole(const char* name, std::uint64_t v) { m_values[name] = {true, v, 0}; }

  /// The value of the field of `w` as `w` reads it.
  std::string Text(const SummaryWords& w) const {
    const Value& v = m_values.at(w.field);
    std::ostringstream s;
    switch (w.reads) {
      case Reads::kNumber:
        if (v.whole)
          s << v.integer;
        else
          s << v.real;
        break;
      case Reads::kCount:
        s << Plural(v.integer, w.one, w.many);
        break;
      case Reads::kMovieType:
        s << v.integer << " (" << MovieTypeName(static_cast<std::uint16_t>(v.integer)) << ")";
        break;
      case Reads::kControlBits:
        s << Join(ControlSettingNames(static_cast<std::uint32_t>(v.integer)));
        break;
      case Reads::kAnimationBits:
        s << Join(AnimationSettingNames(static_cast<std::uint32_t>(v.integer)));
        break;
    }
    return s.str();
  }

 private:
  struct Value {
    bool whole;
    std::uint64_t integer;
    float real;
  };
  std::map<std::string, Value> m_values;
};

}  // namespace

std::vector<std::string> ControlSettingNames(std::uint32_t controlSettings) {
  return BitNames(controlSettings, kControlBits);
}

std::vector<std::string> AnimationSettingNames(std::uint32_t animationSettings) {
  return BitNames(animationSettings, kAnimationBits);
}

const char* MovieTypeName(std::uint16_t movieType) {
  switch (movieType) {
    case 1:
      return "grabber-scroller";
    case 2:
      return "old joystick";
    case 3:
      return "joystick";
    case 4:
      return "grabber";
    case 5:
      return "absolute";
  }
  // Reached for 0 and for anything above 5, so callers print the number beside the name.
  return "unknown";
}

std::string FormatFinding(const Finding& finding) {
  // The whole line is cleaned at once, because both the path and the message can carry text from
  // the movie.
  return PrintableText(finding.path + " at offset " + std::to_string(finding.offset) + ": " +
                       finding.message);
}

std::string FormatSummary(const std::string& path, const ObjectDescription& movie) {
  std::ostringstream s;
  s << PrintableText(path) << "\n";
  s << "  kind: " << MovieKindName(movie.kind) << "\n";
  if (!movie.objectInfoPath.empty()) {
    SummaryValues values;
    ObjiFields::Table(values, movie.object);
    values.Whole(kFramesPerView, movie.views.framesPerView());
    const char* line = nullptr;
    for (const SummaryWords& w : kObjectSummary) {
      if (!line || std::string(line) != w.line) {
        if (line) s << "\n";
        s << "  " << w.line << ": ";
        line = w.line;
      }
      s << w.before;
      if (w.field) s << values.Text(w);
    }
    s << "\n";
  }
  if (movie.hasImageTrack) {
    const ImageTrackInfo& i = movie.image;
    const std::uint64_t bytes = i.samples.TotalBytes();
    s << "  image track: track " << i.trackId << ", " << PrintableCode(i.codec) << ", " << i.width
      << " x " << i.height << ", " << Plural(i.samples.size(), "frame", "frames") << ", " << bytes
      << " bytes, duration " << i.duration << " (time scale " << i.timeScale;
    if (i.timeScale) s << ": " << static_cast<double>(i.duration) / i.timeScale << " s";
    s << ")\n";
  }
  s << "  problems: " << movie.problems.size() << "\n";
  for (const Finding& f : movie.problems) s << "  problem: " << FormatFinding(f) << "\n";
  for (const Finding& f : movie.notes) s << "  note: " << FormatFinding(f) << "\n";
  return s.str();
}

}  // namespace ovix
