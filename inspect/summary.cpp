#include "inspect/summary.h"

#include <algorithm>
#include <iterator>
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
  if (items.empty()) return "none";
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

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
  return "unknown";
}

std::string FormatFinding(const Finding& finding) {
  return PrintableText(finding.path + " at offset " + std::to_string(finding.offset) + ": " +
                       finding.message);
}

std::string FormatSummary(const std::string& path, const ObjectDescription& movie) {
  std::ostringstream s;
  s << PrintableText(path) << "\n";
  s << "  kind: " << MovieKindName(movie.kind) << "\n";
  if (!movie.objectInfoPath.empty()) {
    const ObjectInfo& o = movie.object;
    s << "  matrix: " << Plural(o.columns, "column", "columns") << " x "
      << Plural(o.rows, "row", "rows") << ", "
      << Plural(o.viewStateCount, "view state", "view states") << " (default " << o.defaultViewState
      << ", mouse down " << o.mouseDownViewState << "), "
      << Plural(movie.views.framesPerView(), "frame", "frames") << " per view, view duration "
      << o.viewDuration << "\n";
    s << "  angles: pan " << o.minPan << " to " << o.maxPan << " (default " << o.defaultPan
      << "), tilt " << o.minTilt << " to " << o.maxTilt << " (default " << o.defaultTilt
      << "), field of view " << o.minFieldOfView << " to " << o.fieldOfView << " (default "
      << o.defaultFieldOfView << ")\n";
    s << "  settings: movie type " << o.movieType << " (" << MovieTypeName(o.movieType)
      << "); control: " << Join(ControlSettingNames(o.controlSettings))
      << "; animation: " << Join(AnimationSettingNames(o.animationSettings)) << "; view rate "
      << o.viewRate << ", frame rate " << o.frameRate << ", mouse motion scale "
      << o.mouseMotionScale << ", view centre " << o.defaultViewCenterH << " "
      << o.defaultViewCenterV << "\n";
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
