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
// The distinct JPEG samples whose markers are looked at, in table order; the
// rest are left unread, and a note says so.
constexpr std::size_t kMaxJpegSamplesChecked = 1 << 16;
// The first bytes of a frame that are read for its frame header, past any
// metadata before it.
constexpr std::uint32_t kFrameHeaderRead = 64 << 10;
// A sample up to this size is read in one piece, its two markers at once.
constexpr std::uint32_t kWholeSampleRead = 4 << 10;

// Some writers pad a JPEG frame after its end-of-image marker with a few
// bytes of 00 or FF, which every decoder passes over.
constexpr std::size_t kMaxJpegPadding = 16;

// The padding after the end-of-image marker FF D9 at the end of `tail` (the
// last bytes of a frame), or -1 when no marker ends it.
long long JpegPadding(const Bytes& tail) {
  std::size_t end = tail.size();
  while (end > 0 && tail.size() - end < kMaxJpegPadding &&
         (tail[end - 1] == 0x00 || tail[end - 1] == 0xFF))
    --end;
  if (end >= 2 && tail[end - 2] == 0xFF && tail[end - 1] == 0xD9)
    return static_cast<long long>(tail.size() - end);
  return -1;
}

// Stream output drops trailing zeros: 90 appears as "90", where std::to_string would give
// "90.000000".
std::string Degrees(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

bool Within(float v, float a, float b) {
  // Ranges may run either way (tilt 90 to -90); allow float rounding.
  const float lo = std::min(a, b), hi = std::max(a, b);
  // The slack grows with the range: for 0 to 360 it is 0.036, so 360.03 passes and 360.05 does
  // not. The floor of 1 leaves 0.0001 for a range of 0 to 0. A NaN value fails both comparisons
  // below and counts as outside.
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
  // View states are numbered from 1. With a viewStateCount of 0 no number fits, so this test and
  // the next report a problem too.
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
  // Written as a negated comparison so that NaN, which compares false with everything, is reported
  // as well.
  if (!(std::fabs(o.viewRate) <= kMaxRate))
    problem("viewRate " + Degrees(o.viewRate) + " is outside -100 to 100");
  if (!(std::fabs(o.frameRate) <= kMaxRate))
    problem("frameRate " + Degrees(o.frameRate) + " is outside -100 to 100");
}

void CheckFrameCount(const ObjectDescription& movie, Findings* findings) {
  const ObjectInfo& o = movie.object;
  const double needed = movie.ViewFrameCount();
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

// The picture size in the frame header (SOFn) of the JPEG data `jpeg`, its
// markers walked from the start; false when the data end before one.
bool JpegFrameSize(const Bytes& jpeg, std::uint32_t* width, std::uint32_t* height) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return false;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > jpeg.size()) return false;
      *height = static_cast<std::uint32_t>(jpeg[at + 5] << 8 | jpeg[at + 6]);
      *width = static_cast<std::uint32_t>(jpeg[at + 7] << 8 | jpeg[at + 8]);
      return true;
    }
    at += 2 + static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
  }
  return false;
}

// The sample description's size against the first frame's own frame header:
// a reader that trusts the description would scale every frame to it.
void CheckDeclaredFrameSize(const ByteSource& source, const ObjectDescription& movie,
                            Findings* findings) {
  const ImageTrackInfo& track = movie.image;
  if (track.samples.empty()) return;
  const FrameSample first = track.samples[0];
  Bytes head;
  std::string err;
  if (first.size < 4 || !source.Holds(first.offset, first.size) ||
      !source.Read(first.offset, std::min(first.size, kFrameHeaderRead), &head, &err) ||
      head[0] != 0xFF || head[1] != 0xD8)
    return;  // the marker check says what is wrong
  std::uint32_t width = 0, height = 0;
  if (!JpegFrameSize(head, &width, &height)) return;
  if (width == track.width && height == track.height) return;
  findings->Problem(track.path + "/sample[1]", first.offset,
                    "the sample description declares " + std::to_string(track.width) + " x " +
                        std::to_string(track.height) + " pixels, but frame 1's own JPEG header " +
                        std::to_string(width) + " x " + std::to_string(height));
}

// Uncompressed frames ('raw ') hold every pixel at the declared depth, each
// row of whole bytes padded to an even count (as decoders read them): a
// sample smaller than that cannot be the frame the description declares.
void CheckRawFrames(const ObjectDescription& movie, Findings* findings) {
  const ImageTrackInfo& track = movie.image;
  // Depths 33 to 40 are grey of 1 to 8 bits.
  const std::uint64_t bits = track.depth > 32 ? track.depth - 32u : track.depth;
  const std::uint64_t row = ((std::uint64_t{track.width} * bits + 7) / 8 + 1) / 2 * 2;
  const std::uint64_t needed = row * track.height;
  for (std::size_t i = 0; i < track.samples.size(); ++i) {
    const FrameSample s = track.samples[i];
    if (s.size >= needed) continue;
    findings->Problem(track.path + "/sample[" + std::to_string(i + 1) + "]", s.offset,
                      "frame " + std::to_string(i + 1) + " holds " +
                          Plural(s.size, "byte", "bytes") + ", fewer than the " +
                          std::to_string(needed) + " that the declared " +
                          std::to_string(track.width) + " x " + std::to_string(track.height) +
                          " pixels of " + std::to_string(bits) + " bits need");
    return;  // the first is named; the others are alike
  }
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
  long long padding = 0;  // of the frame judged last
  std::size_t padded = 0, firstPadded = 0;
  long long firstPadding = 0;
  FrameSample previous;
  previous.size = UINT32_MAX;  // no sample is read yet
  Bytes head, tail;
  std::string err;
  std::size_t checked = 0;
  // The first two bytes of a sample and its last ones, as many as its end
  // marker and padding after it take: in one read where the sample is
  // small, in two otherwise.
  const auto readMarkers = [&](const FrameSample& s) {
    const std::uint32_t last = std::min<std::uint32_t>(s.size - 2, kMaxJpegPadding + 2);
    if (s.size <= kWholeSampleRead) {
      if (!source.Read(s.offset, s.size, &head, &err)) return false;
      tail.assign(head.end() - last, head.end());
      return true;
    }
    return source.Read(s.offset, 2, &head, &err) &&
           source.Read(s.offset + s.size - last, last, &tail, &err);
  };
  for (std::size_t i = 0; i < movie.image.samples.size(); ++i) {
    const FrameSample s = movie.image.samples[i];
    if (!source.Holds(s.offset, s.size)) continue;  // a problem of the table
    if (s.offset != previous.offset || s.size != previous.size) {
      if (s.size >= 4 && ++checked > kMaxJpegSamplesChecked) {
        findings->Note(movie.image.path, s.offset,
                       "the JPEG markers of the first " + std::to_string(kMaxJpegSamplesChecked) +
                           " distinct frames were checked; those of frame " +
                           std::to_string(i + 1) + " and after were not");
        break;
      }
      if (s.size < 4)
        verdict = Verdict::kTooShort;
      else if (!readMarkers(s))
        verdict = Verdict::kUnreadable;
      else if (head[0] != 0xFF || head[1] != 0xD8)
        verdict = Verdict::kNoStart;
      else if ((padding = JpegPadding(tail)) < 0)
        verdict = Verdict::kNoEnd;
      else
        verdict = Verdict::kWhole;
      previous = s;
    }
    if (verdict == Verdict::kWhole) {
      if (padding > 0 && padded++ == 0) {
        firstPadded = i;
        firstPadding = padding;
      }
      continue;
    }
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
  if (padded > 0) {
    const FrameSample s = movie.image.samples[firstPadded];
    const std::string first = "frame " + std::to_string(firstPadded + 1) + " (" +
                              Plural(s.size, "byte", "bytes") + ") ends with " +
                              Plural(static_cast<std::uint64_t>(firstPadding), "byte", "bytes") +
                              " of padding after its JPEG end-of-image marker (FF D9)";
    findings->Note(movie.image.path + "/sample[" + std::to_string(firstPadded + 1) + "]", s.offset,
                   padded == 1 ? first + ", which decoders pass over"
                               : first + ", and " +
                                     Plural(padded - 1, "more frame does", "more frames do") +
                                     " so; decoders pass over it");
  }
  if (bad > kMaxFramesNamed)
    findings->Problem(
        movie.image.path, movie.image.samples.front().offset,
        bad - kMaxFramesNamed == 1
            ? std::string("1 more frame is not a whole JPEG image")
            : std::to_string(bad - kMaxFramesNamed) + " more frames are not whole JPEG images");
}

}  // namespace

// Decides whether the marker checks apply; frames of a codec not listed here are left unread.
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
  if (IsJpegCodec(movie.image.codec)) {
    CheckJpegFrames(source, movie, findings);
    CheckDeclaredFrameSize(source, movie, findings);
  } else if (movie.image.codec == FourCC("raw ")) {
    CheckRawFrames(movie, findings);
  }
}

}  // namespace ovix
