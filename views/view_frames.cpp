/*
 * Serves the frames of a movie's image track in one of two ways, chosen once by codec. For plain
 * JPEG, Create leaves m_frames null and Jpeg reads the sample's stored bytes straight from the
 * source. For any other codec, Create opens a decoder over the whole track and Picture asks it for
 * single frames. That null pointer is also what copies() reports, so callers check it before
 * choosing between Jpeg and Picture.
 */
#include "views/view_frames.h"

#include <algorithm>

#include "text/plural.h"
#include "text/printable_text.h"

namespace ovix {
namespace {

// Looks only at the first two bytes, so a JPEG cut short further on still passes.
bool StartsAsJpeg(const Bytes& bytes) {
  return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;  // start of image
}

// Messages count frames from 1, as the reader's findings do.
std::string FrameNumber(std::uint32_t sample) { return std::to_string(std::uint64_t{sample} + 1); }

}  // namespace

bool CopiesAsJpeg(FourCC codec) { return codec == FourCC("jpeg"); }

ViewFrames::ViewFrames(const ByteSource& source, const ObjectDescription& movie)
    : m_source(source), m_movie(movie) {}

ViewFrames::~ViewFrames() = default;

// Leaves the thread count at its default; Create sets it afterwards.
VideoFormat VideoFormatOf(const ImageTrackInfo& track) {
  VideoFormat format;
  std::copy_n(track.codec.code, 4, format.codec);
  format.width = track.width;
  format.height = track.height;
  format.depth = track.depth;
  format.config = track.codecConfig;
  format.objectType = track.objectType;
  format.palette = track.palette;
  return format;
}

std::string TooManyViews(const ObjectDescription& movie) {
  const ObjectInfo& o = movie.object;
  const std::uint32_t frames = movie.views.framesPerView();
  // The extra 16 gives short tracks some slack: 10 frames allow up to 56 views, and 57 produce the
  // message.
  if (movie.ViewFrameCount() <= 4.0 * static_cast<double>(movie.image.samples.size()) + 16)
    return "";
  return Plural(o.columns, "column", "columns") + " x " + Plural(o.rows, "row", "rows") + " x " +
         Plural(o.viewStateCount, "view state", "view states") + " x " +
         Plural(frames, "frame per view", "frames per view") +
         " are far more views than the image track's " +
         Plural(movie.image.samples.size(), "frame", "frames");
}

std::pair<std::uint64_t, std::uint64_t> PictureKey(const ImageTrackInfo& track,
                                                   std::uint32_t sample) {
  // The second half is the same for every decoded sample, so the sample number alone tells the
  // keys apart.
  if (!CopiesAsJpeg(track.codec)) return {sample, ~std::uint64_t{0}};
  const FrameSample s = track.samples[sample];
  return {s.offset, s.size};
}

std::unique_ptr<ViewFrames> ViewFrames::Create(const ByteSource& source,
                                               const ObjectDescription& movie, std::string* err,
                                               int threads) {
  std::unique_ptr<ViewFrames> frames(new ViewFrames(source, movie));
  const ImageTrackInfo& image = movie.image;
  if (CopiesAsJpeg(image.codec)) return frames;
  VideoFormat format = VideoFormatOf(image);
  format.threads = threads;
  std::vector<TrackSample> order;
  // Entries stay in sample table order, because the read callback below uses the same index into
  // image.samples. Each carries its presentation time: time 100 with composition offset 50 gives
  // 150.
  for (const FrameSample& s : image.samples)
    order.push_back({s.sync, static_cast<std::int64_t>(s.time) + s.compositionOffset});
  frames->m_frames = OpenTrackPictures(
      format, order,
      [&source, &image](std::uint32_t i, Bytes* bytes, std::string* why) {
        // Runs with references to the source and the movie's own image track, not to locals of
        // Create.
        return source.Read(image.samples[i].offset, image.samples[i].size, bytes, why);
      },
      err);
  if (!frames->m_frames) {
    *err = Quoted(source.path()) + ": " + *err;
    return nullptr;
  }
  return frames;
}

bool ViewFrames::Jpeg(std::uint32_t sample, Bytes* out, std::string* err) const {
  if (sample >= m_movie.image.samples.size()) {
    *err = Quoted(m_source.path()) + ": no frame " + FrameNumber(sample);
    return false;
  }
  const FrameSample& where = m_movie.image.samples[sample];
  if (!m_source.Read(where.offset, where.size, out, err)) return false;
  // On this failure `out` already holds the bytes that were read.
  if (!StartsAsJpeg(*out)) {
    *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + " at offset " +
           std::to_string(where.offset) + " is not a JPEG image";
    return false;
  }
  return true;
}

bool ViewFrames::Picture(std::uint32_t sample, RgbImage* out, std::string* err) {
  if (sample >= m_movie.image.samples.size()) {
    *err = Quoted(m_source.path()) + ": no frame " + FrameNumber(sample);
    return false;
  }
  // Needs the decoder, so this must not be reached when copies() is true.
  if (!m_frames->Frame(sample, out, err)) {
    *err = Quoted(m_source.path()) + ": " + *err;
    return false;
  }
  return true;
}

}  // namespace ovix
