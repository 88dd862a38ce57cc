/*
 * Turns the description of an object movie into the flat settings a browser viewer runs on, then
 * into JSON. SettingsFor checks the movie, lists one image sample per view and derives start view,
 * steps, zoom and rotation speed. The command line's overrides come in afterwards: ApplyOverrides
 * replaces the start view, and ChooseDragDirection waits until the pictures have been measured.
 * StartSample and SettingsJson read the finished structure, so whatever changes the frames, sizes
 * or drag direction has to happen before them.
 */
#include "web/viewer_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/plural.h"
#include "views/view_frames.h"
#include "web/site_layout.h"
#include "web/text_escape.h"

namespace ovix {
namespace {

// Infinite and NaN angles or rates count as not given; callers put a default in their place.
bool Usable(double value) { return std::isfinite(value); }

// The index in [0, count) whose angle first + i * step is nearest `wanted`;
// on a full turn, distances go round the circle.
std::uint32_t Nearest(double first, double step, std::uint32_t count, double wanted, bool round) {
  // An angle that cannot be compared selects index 0, which is valid because SettingsFor refuses a
  // movie without columns or rows.
  if (!Usable(first) || !Usable(step) || !Usable(wanted)) return 0;
  std::uint32_t best = 0;
  double bestDistance = INFINITY;
  for (std::uint32_t i = 0; i < count; ++i) {
    double distance = std::fabs(first + i * step - wanted);
    // With first 0, step 10 and 36 columns, a wanted 358 is 358 away from column 0 but only 2
    // round the circle, so column 0 beats column 35, which is 8 away.
    if (round) distance = std::fabs(std::remainder(distance, 360.0));
    // The small margin keeps rounding noise from deciding a tie: of two equally near indexes the
    // lower one stays.
    if (distance < bestDistance - 1e-9) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Views a second of auto-rotation: viewRate times normal speed, where a view
// lasts viewDuration in the image track's time scale.
double ViewsPerSecond(const ObjectDescription& movie, std::uint32_t columns) {
  const ObjectInfo& o = movie.object;
  // A rate of 0 or a non-finite one becomes normal speed, so the result keeps a direction even
  // when autoplay is forced on.
  const double rate = Usable(o.viewRate) && o.viewRate != 0 ? o.viewRate : 1.0;
  const double fastest = columns / kShortestTurnSeconds;
  // Without a duration or time scale there is nothing to divide by, so the object turns at half
  // the top speed: 36 columns give 12 / 2 = 6 views a second.
  if (o.viewDuration == 0 || movie.image.timeScale == 0) return std::copysign(fastest / 2, rate);
  const double perSecond = rate * movie.image.timeScale / o.viewDuration;
  // The cap works on the magnitude and the sign is put back after. At time scale 600 and rate -1,
  // a duration of 60 gives -10 views a second; a duration of 30 would give -20 and is held to -12
  // for 36 columns.
  return std::copysign(std::min(std::fabs(perSecond), fastest), rate);
}

std::string Number(double value) {
  char text[32];
  // JSON has no form for infinity or NaN, so those are written as 0.
  std::snprintf(text, sizeof text, "%.9g", Usable(value) ? value : 0.0);
  return text;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

bool ReadStartView(const std::string& text, ViewerOverrides* overrides, std::string* err) {
  const auto whole = [](const std::string& part, std::uint32_t* value) {
    // At most nine digits means at most 999999999, which fits 32 bits and keeps std::stoul from
    // throwing. Signs and spaces are refused too.
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *value = static_cast<std::uint32_t>(std::stoul(part));
    return true;
  };
  // Splitting at the first comma leaves any further one in the row part, where the digit check
  // refuses it: "3,0" is column 3, row 0, while "3,0,1" fails.
  const std::size_t comma = text.find(',');
  std::uint32_t column = 0, row = 0;
  if (comma == std::string::npos || !whole(text.substr(0, comma), &column) ||
      !whole(text.substr(comma + 1), &row)) {
    *err = "--start " + text + ": expected COLUMN,ROW, two whole numbers counted from 0";
    return false;
  }
  // Written only once both numbers have parsed, so a refused text leaves the overrides as they
  // were.
  overrides->startGiven = true;
  overrides->startColumn = column;
  overrides->startRow = row;
  return true;
}

// Needs swap and reverseH already filled in by SettingsFor. A shift of -1 sets dragReverseH, +1
// clears it, and 0 falls back to reverseH.
bool ChooseDragDirection(int shift, const ViewerOverrides& overrides, ViewerSettings* s) {
  const bool pictures = shift != 0 && !s->swap && !overrides.dragAsMovie;
  // A drag to the right moves the surface right: the column whose view shows
  // it further right comes next.
  s->dragReverseH = pictures ? shift < 0 : s->reverseH;
  // Flips whichever direction was chosen above; the returned value still tells only whether the
  // pictures chose it.
  if (overrides.reverseDrag) s->dragReverseH = !s->dragReverseH;
  return pictures;
}

bool ApplyOverrides(const ViewerOverrides& overrides, ViewerSettings* s, std::string* err) {
  if (overrides.startGiven) {
    // Keeps startColumn below columns and startRow below rows, which the index arithmetic on the
    // frames relies on. For 36 columns the last accepted column is 35.
    if (overrides.startColumn >= s->columns || overrides.startRow >= s->rows) {
      *err = "--start " + std::to_string(overrides.startColumn) + "," +
             std::to_string(overrides.startRow) + ": the movie has " + std::to_string(s->columns) +
             (s->columns == 1 ? " column" : " columns") + " and " + std::to_string(s->rows) +
             (s->rows == 1 ? " row" : " rows") + ", counted from 0";
      return false;
    }
    s->startColumn = overrides.startColumn;
    s->startRow = overrides.startRow;
  }
  return true;
}

// The index follows the order in which SettingsFor appends frames. With 3 rows and 12 columns,
// state 1, row 2, column 5 is (1 * 3 + 2) * 12 + 5 = 65. Widening the state first makes the whole
// sum run in std::size_t.
std::uint32_t StartSample(const ViewerSettings& s) {
  const std::size_t view =
      (std::size_t{s.defaultState} * s.rows + s.startRow) * s.columns + s.startColumn;
  return view < s.frames.size() ? s.frames[view] : 0;
}

// The checks run from the general to the particular, and the later arithmetic leans on them. The
// result is built in a local and moved to `out` at the very end, so a failure leaves `out`
// untouched.
bool SettingsFor(const ObjectDescription& movie, bool autoplay, ViewerSettings* out,
                 std::string* err) {
  if (movie.kind == MovieKind::NotQuickTime) {
    *err = "it is not a QuickTime file";
    return false;
  }
  if (movie.kind != MovieKind::Qtvr1Object && movie.kind != MovieKind::Qtvr2Object) {
    *err = std::string("it is not a QuickTime VR object movie but a ") + MovieKindName(movie.kind);
    return false;
  }
  const ObjectInfo& o = movie.object;
  if (!movie.hasImageTrack || movie.image.samples.empty()) {
    *err = "its object has no image track with frames";
    return false;
  }
  // Zero columns would divide by zero in the pan step below, and zero rows would leave no view to
  // start from.
  if (o.columns == 0 || o.rows == 0) {
    *err = "its object has " + Plural(o.columns, "column", "columns") + " and " +
           Plural(o.rows, "row", "rows") + " of views";
    return false;
  }
  if (movie.image.width == 0 || movie.image.height == 0) {
    *err = "its image track gives no frame size";
    return false;
  }

  // A matrix far larger than the image track is not walked view by view.
  if (const std::string tooMany = TooManyViews(movie); !tooMany.empty()) {
    *err = "its " + tooMany;
    return false;
  }

  ViewerSettings s;
  s.width = movie.image.width;
  s.height = movie.image.height;
  s.columns = o.columns;
  s.rows = o.rows;

  // Every view of a view state needs a frame; view states past the frames the
  // track holds are left out, but the first one must be whole.
  const auto stateFrames = [&](std::uint32_t state, std::vector<std::uint32_t>* frames) {
    for (std::uint32_t r = 0; r < o.rows; ++r) {
      for (std::uint32_t c = 0; c < o.columns; ++c) {
        const long long sample = movie.views.Sample(state, r, c);
        if (sample < 0) return false;
        frames->push_back(static_cast<std::uint32_t>(sample));
      }
    }
    return true;
  };
  const std::uint32_t states = std::max<std::uint32_t>(o.viewStateCount, 1);
  for (std::uint32_t state = 0; state < states; ++state) {
    // Each state is gathered in a list of its own, so one that breaks off halfway adds nothing to
    // s.frames, whose length stays viewStates * rows * columns.
    std::vector<std::uint32_t> frames;
    if (!stateFrames(state, &frames)) {
      // Two states of 36 views over a track of 36 frames end here with viewStates at 1.
      if (state > 0) break;
      if (const std::optional<ViewPlace>& unshown = movie.views.unshown()) {
        *err = "its view at row " + std::to_string(unshown->row) + ", column " +
               std::to_string(unshown->column) +
               " shows no frame: the image track shows nothing at its time";
        return false;
      }
      *err = "its image track holds " + Plural(movie.image.samples.size(), "frame", "frames") +
             ", too few for " + std::to_string(o.columns) + " x " + std::to_string(o.rows) +
             " views";
      return false;
    }
    s.frames.insert(s.frames.end(), frames.begin(), frames.end());
    s.viewStates = state + 1;
  }
  // The movie counts states from 1. With two states kept, 2 becomes 1, while 0 and 3 both become
  // 0, so the index stays within the frames collected.
  const auto state = [&](std::uint16_t oneBased) {
    return oneBased >= 1 && oneBased <= s.viewStates ? oneBased - 1u : 0u;
  };
  s.defaultState = state(o.defaultViewState);
  // A mouse-down state of 0 means no change on pressing, hence the default state; a number past
  // the kept states gives the first state instead.
  s.mouseDownState = o.mouseDownViewState ? state(o.mouseDownViewState) : s.defaultState;

  const std::uint32_t control = o.controlSettings;
  const double panRange = o.maxPan - o.minPan;
  s.wrapPan = (control & control::kWrapPan) != 0;
  s.wrapTilt = (control & control::kWrapTilt) != 0;
  s.reverseH = (control & control::kReverseHControl) != 0;
  s.reverseV = (control & control::kReverseVControl) != 0;
  s.swap = (control & control::kSwapHVControl) != 0;
  s.dragReverseH = s.reverseH;

  // Column c is at pan minPan + c * panStep (a full turn shares its ends
  // between the first and last column, an arc does not); row r at tilt
  // minTilt + r * tiltStep, where minTilt may be the larger.
  const double panStep = panRange / (s.wrapPan ? o.columns : std::max(o.columns - 1, 1u));
  const double tiltStep = (o.maxTilt - o.minTilt) / std::max(o.rows - 1, 1u);
  // The signed steps are needed here, before their sign is dropped below. From tilt 90 to -90 over
  // 19 rows the step is -10, and a default tilt of 0 finds row 9.
  s.startColumn = Nearest(o.minPan, panStep, o.columns, o.defaultPan, s.wrapPan);
  s.startRow = Nearest(o.minTilt, tiltStep, o.rows, o.defaultTilt, false);
  s.panStep = Usable(panStep) && panStep != 0 ? std::fabs(panStep) : 360.0 / o.columns;
  s.tiltStep =
      Usable(tiltStep) && tiltStep != 0 ? std::fabs(tiltStep) : 180.0 / std::max(o.rows - 1, 1u);
  s.dragDegrees = Usable(o.mouseMotionScale) && o.mouseMotionScale > 0 ? o.mouseMotionScale : 180.0;

  s.canZoom = (control & control::kCanZoom) != 0 && Usable(o.minFieldOfView) &&
              Usable(o.fieldOfView) && o.minFieldOfView > 0 && o.fieldOfView > o.minFieldOfView;
  if (s.canZoom) {
    s.minFieldOfView = o.minFieldOfView;
    s.fieldOfView = o.fieldOfView;
    const double start = o.defaultFieldOfView;
    // A start outside the zoom range, or not finite, opens at the widest view.
    s.startFieldOfView = Usable(start) && start >= s.minFieldOfView && start <= s.fieldOfView
                             ? start
                             : s.fieldOfView;
  }

  s.autoplay = autoplay || (o.animationSettings & animation::kAnimateViews) != 0;
  s.palindrome = (o.animationSettings & animation::kPalindromeViews) != 0;
  s.viewsPerSecond = ViewsPerSecond(movie, o.columns);
  *out = std::move(s);
  return true;
}

// Expects title, sizes and the final drag direction to be set already, since it writes them as
// they stand.
std::string SettingsJson(const ViewerSettings& s) {
  std::string json = "{";
  // The value is inserted as it is, so it must already be JSON; text goes through JsonInScript
  // first. A length above 1 means a field follows the opening brace and a comma is due.
  const auto field = [&](const char* name, const std::string& value) {
    if (json.size() > 1) json += ",";
    json += JsonInScript(name) + ":" + value;
  };
  field("format", Number(kSettingsFormat));
  field("title", JsonInScript(s.title));
  field("width", Number(s.width));
  field("height", Number(s.height));
  field("columns", Number(s.columns));
  field("rows", Number(s.rows));
  field("viewStates", Number(s.viewStates));
  field("defaultState", Number(s.defaultState));
  field("mouseDownState", Number(s.mouseDownState));
  field("start", "{\"column\":" + Number(s.startColumn) + ",\"row\":" + Number(s.startRow) + "}");
  field("wrapPan", Bool(s.wrapPan));
  field("wrapTilt", Bool(s.wrapTilt));
  field("reverseH", Bool(s.reverseH));
  field("reverseV", Bool(s.reverseV));
  field("swap", Bool(s.swap));
  field("dragReverseH", Bool(s.dragReverseH));
  field("panStep", Number(s.panStep));
  field("tiltStep", Number(s.tiltStep));
  field("dragDegrees", Number(s.dragDegrees));
  field("zoom", s.canZoom
                    ? "{\"min\":" + Number(s.minFieldOfView) + ",\"max\":" + Number(s.fieldOfView) +
                          ",\"start\":" + Number(s.startFieldOfView) + "}"
                    : "null");
  field("autoplay", Bool(s.autoplay));
  field("palindrome", Bool(s.palindrome));
  field("viewsPerSecond", Number(s.viewsPerSecond));
  std::string sizes = "[";
  for (const ViewerSettings::Size& size : s.sizes) {
    if (sizes.size() > 1) sizes += ",";
    sizes += "{\"width\":" + Number(size.width) + ",\"height\":" + Number(size.height) +
             ",\"path\":" + JsonInScript(size.path) + "}";
  }
  field("sizes", sizes + "]");
  // One name per view, not per file: views showing the same sample repeat its name, so the
  // position in this list remains the view's index.
  std::string frames = "[";
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    if (i) frames += ",";
    frames += JsonInScript(FrameFileName(s.frames[i]));
  }
  field("frames", frames + "]");
  return json + "}";
}

}  // namespace ovix
