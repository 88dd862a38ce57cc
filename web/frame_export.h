#pragma once
// The views of a movie as JPEG files for the page, at the movie's own size and
// smaller ones: at its own size JPEG frames exactly as the movie holds them,
// frames of any other codec decoded and encoded as JPEG; smaller sizes always
// decoded, scaled and encoded once each.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/frame_scale.h"
#include "movie/byte_writer.h"
#include "movie/movie_file.h"
#include "movie/object_description.h"
#include "views/view_frames.h"

namespace ovix {

class FrameExporter {
 public:
  /// The frames of `movie`, read from `source`, which it was read from; both
  /// must outlive the exporter. Fails with a message naming the file and the
  /// reason when its frames cannot be decoded.
  static std::unique_ptr<FrameExporter> Create(const ByteSource& source,
                                               const ObjectDescription& movie, std::string* err);
  ~FrameExporter();

  /// Whether frames are copied as they are, without decoding.
  bool copies() const { return m_frames->copies(); }

  /// What an exporter holds between two samples: nothing when frames are
  /// copied; else the reference frames libavcodec keeps for the frames to
  /// come, of `movie`'s size at most. Counted for each worker when their
  /// number is chosen, since no claim holds it.
  static std::uint64_t StandingBytes(const ObjectDescription& movie);

  /// The size of sample `sample`'s picture: a JPEG's own frame header, or
  /// the frame as decoded. False with a message naming the movie and the
  /// frame when it has none, or one larger than a photo may be.
  bool PictureSize(std::uint32_t sample, FrameSize* size, std::string* err);

  /// The JPEG file of sample `sample` of the image track: for a codec with
  /// B-frames, the frame a player shows in that sample's time. Samples asked
  /// for in rising order cost one pass: a codec whose frames depend on
  /// earlier ones decodes every sample in between. False with a message
  /// naming the movie, the frame (counted from 1) and the reason.
  bool Jpeg(std::uint32_t sample, Bytes* out, std::string* err);

  /// The JPEG files of sample `sample` at each of `sizes`, the first of which
  /// is the movie's own size, into `out` (one per size). Samples are asked for
  /// in rising order, as for Jpeg. False with a message as Jpeg gives, also
  /// when the picture is not of the first size.
  bool Files(std::uint32_t sample, const std::vector<FrameSize>& sizes, std::vector<Bytes>* out,
             std::string* err);

 private:
  FrameExporter(const ByteSource& source, const ObjectDescription& movie,
                std::unique_ptr<ViewFrames> frames);
  bool Encode(std::uint32_t sample, const RgbImage& image, Bytes* out, std::string* err) const;
  // The size `jpeg`'s frame header gives, within the photo limits.
  bool JpegSize(std::uint32_t sample, const Bytes& jpeg, FrameSize* size, std::string* err) const;

  const ByteSource& m_source;
  const ObjectDescription& m_movie;
  std::unique_ptr<ViewFrames> m_frames;
  RgbImage m_image;  // the frame being exported, freed when its claim ends
};

}  // namespace ovix
