#include "movie/object_checks.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "movie/byte_reader.h"
#include "text/plural.h"

namespace ovix {

namespace {

constexpr float kMaxRate = 100.0f;
constexpr std::size_t kMaxFramesNamed = 5;  // bad frames named one by one; the rest are counted

std::string Degrees(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

bool Within(float v, float a, float b) {
  // Ranges may run either way (tilt 90 to -90); allow float rounding.
  const float lo = std::min(a, b), hi = std::max(a, b);
  const float slack = 1e-4f * std::max(1.0f, std::max(std::fabs(lo), std::fabs(hi)));
  return v >= lo - slack && v <= hi + slack;
}

void CheckFields(const ObjectDescription& movie, Findings* findings) {
  const ObjectInfo& o = movie.object;
  const auto problem = [&](const std::string& message) {
    findings->Problem(movie.objectInfoPath, movie.objectInfoOffset, message);
  };
  if (o.columns == 0 || o.rows == 0)
    problem("the matrix is " + Plural(o.columns, "column", "columns") + " x " +
            Plural(o.rows, "row", "rows") + "; both must be at least 1");
  if (o.viewStateCount == 0) problem("viewStateCount is 0; a movie has at least one view state");
  if (o.defaultViewState < 1 || o.defaultViewState > o.viewStateCount)
    problem("defaultViewState " + std::to_string(o.defaultViewState) +
            " is not a view state of 1 to " + std::to_string(o.viewStateCount));
  if (o.mouseDownViewState < 1 || o.mouseDownViewState > o.viewStateCount)
    problem("mouseDownViewState " + std::to_string(o.mouseDownViewState) +
            " is not a view state of 1 to " + std::to_string(o.viewStateCount));
  if (o.viewDuration == 0) problem("viewDuration is 0");
  if (!Within(o.defaultPan, o.minPan, o.maxPan))
    problem("defaultPan " + Degrees(o.defaultPan) + " lies outside the pan range " +
            Degrees(o.minPan) + " to " + Degrees(o.maxPan));
  if (!Within(o.defaultTilt, o.minTilt, o.maxTilt))
    problem("defaultTilt " + Degrees(o.defaultTilt) + " lies outside the tilt range " +
            Degrees(o.minTilt) + " to " + Degrees(o.maxTilt));
  if (!Within(o.defaultFieldOfView, o.minFieldOfView, o.fieldOfView))
    problem("defaultFieldOfView " + Degrees(o.defaultFieldOfView) +
            " lies outside the field of view range " + Degrees(o.minFieldOfView) + " to " +
            Degrees(o.fieldOfView));
  if (!(std::fabs(o.viewRate) <= kMaxRate))
    problem("viewRate " + Degrees(o.viewRate) + " is outside -100 to 100");
  if (!(std::fabs(o.frameRate) <= kMaxRate))
    problem("frameRate " + Degrees(o.frameRate) + " is outside -100 to 100");
}

void CheckFrameCount(const ObjectDescription& movie, Findings* findings) {
  const ObjectInfo& o = movie.object;
  // In floating point: the product of hostile fields would wrap around 64 bits.
  const double needed = static_cast<double>(o.columns) * o.rows *
                        std::max<std::uint16_t>(o.viewStateCount, 1) * movie.views.framesPerView();
  const std::size_t frames = movie.image.samples.size();
  if (needed == 0 || needed == static_cast<double>(frames)) return;
  std::ostringstream s;
  s << "the image track has " << frames << " frames, but " << o.columns << " columns x " << o.rows
    << " rows x " << o.viewStateCount << " view states x " << movie.views.framesPerView()
    << " frames per view make " << std::fixed << std::setprecision(0) << needed;
  findings->Problem(movie.objectInfoPath, movie.objectInfoOffset, s.str());
}

// A view by its place, counted from 0 as the files of its frames are named.
std::string ViewName(const ObjectDescription& movie, const ViewPlace& p) {
  std::string name;
  if (movie.object.viewStateCount > 1) name += "view state " + std::to_string(p.state) + ", ";
  name += "row " + std::to_string(p.row) + ", column " + std::to_string(p.column);
  if (movie.views.framesPerView() > 1) name += ", frame " + std::to_string(p.frame);
  return name;
}

void CheckViewTimes(const ObjectDescription& movie, Findings* findings) {
  if (const std::optional<ViewPlace>& unshown = movie.views.unshown())
    findings->Problem(movie.objectInfoPath, movie.objectInfoOffset,
                      "the view at " + ViewName(movie, *unshown) +
                          " shows no frame: the image track shows nothing at its time");
  const std::optional<ViewMap::Broken>& broken = movie.views.broken();
  if (!broken) return;
  findings->Problem(movie.objectInfoPath, movie.objectInfoOffset,
                    "the views' times do not reach every frame: the views at " +
                        ViewName(movie, broken->first) + " and " + ViewName(movie, broken->second) +
                        " both show frame " + std::to_string(broken->sharedSample + 1u) +
                        ", and no view shows frame " +
                        std::to_string(broken->unreachedSample + 1u));
}

void CheckJpegFrames(const ByteSource& source, const ObjectDescription& movie, Findings* findings) {
  std::size_t bad = 0;
  const auto fault = [&](std::size_t i, const std::string& message) {
    if (++bad <= kMaxFramesNamed)
      findings->Problem(movie.image.path + "/sample[" + std::to_string(i + 1) + "]",
                        movie.image.samples[i].offset, message);
  };
  // Samples that share their bytes with the sample before them are judged once.
  enum class Verdict { kWhole, kTooShort, kUnreadable, kNoStart, kNoEnd };
  Verdict verdict = Verdict::kWhole;
  FrameSample previous;
  previous.size = UINT32_MAX;  // no sample is read yet
  Bytes head, tail;
  std::string err;
  for (std::size_t i = 0; i < movie.image.samples.size(); ++i) {
    const FrameSample s = movie.image.samples[i];
    if (!source.Holds(s.offset, s.size)) continue;  // a problem of the table
    if (s.offset != previous.offset || s.size != previous.size) {
      if (s.size < 4)
        verdict = Verdict::kTooShort;
      else if (!source.Read(s.offset, 2, &head, &err) ||
               !source.Read(s.offset + s.size - 2, 2, &tail, &err))
        verdict = Verdict::kUnreadable;
      else if (head[0] != 0xFF || head[1] != 0xD8)
        verdict = Verdict::kNoStart;
      else if (tail[0] != 0xFF || tail[1] != 0xD9)
        verdict = Verdict::kNoEnd;
      else
        verdict = Verdict::kWhole;
      previous = s;
    }
    if (verdict == Verdict::kWhole) continue;
    const std::string frame =
        "frame " + std::to_string(i + 1) + " (" + Plural(s.size, "byte", "bytes") + ") ";
    switch (verdict) {
      case Verdict::kTooShort:
        fault(i, frame + "is too short for a JPEG image");
        break;
      case Verdict::kUnreadable:
        fault(i, err);  // a failed read: its error says where and why
        break;
      case Verdict::kNoStart:
        fault(i, frame + "does not start with a JPEG start-of-image marker (FF D8)");
        break;
      case Verdict::kNoEnd:
        fault(i, frame + "does not end with a JPEG end-of-image marker (FF D9)");
        break;
      case Verdict::kWhole:
        break;
    }
  }
  if (bad > kMaxFramesNamed)
    findings->Problem(
        movie.image.path, movie.image.samples.front().offset,
        bad - kMaxFramesNamed == 1
            ? std::string("1 more frame is not a whole JPEG image")
            : std::to_string(bad - kMaxFramesNamed) + " more frames are not whole JPEG images");
}

}  // namespace

bool IsJpegCodec(FourCC codec) {
  return codec == FourCC("jpeg") || codec == FourCC("mjpa") || codec == FourCC("AVDJ") ||
         codec == FourCC("dmb1");
}

void CheckObjectMovie(const ByteSource& source, const ObjectDescription& movie,
                      Findings* findings) {
  if (movie.objectInfoPath.empty()) return;  // no object fields were read: already a problem
  CheckFields(movie, findings);
  if (!movie.hasImageTrack) return;
  CheckFrameCount(movie, findings);
  CheckViewTimes(movie, findings);
  if (IsJpegCodec(movie.image.codec)) CheckJpegFrames(source, movie, findings);
}

}  // namespace ovix
