#pragma once
// The frames of an object movie's views, for the programs that write them
// out (ovix-inspect's --frames, ovix-web): one rule for which samples are
// copied as they are, and the decode of all the others.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "frames/rgb_image.h"
#include "frames/video_frames.h"
#include "movie/byte_writer.h"
#include "movie/movie_file.h"
#include "movie/object_description.h"

namespace ovix {

/// What the programs that write out the views say after their summary when
/// the views' times are broken and the samples are taken in their order.
inline constexpr char kViewsInSampleOrder[] =
    "the views' times do not reach every frame: the frames are taken in their order";

/// Whether the samples of `codec` are copied byte for byte as JPEG files:
/// only plain 'jpeg'. Motion-JPEG ('mjpa', 'AVDJ', 'dmb1') may hold two
/// interlaced fields in one sample, which a picture viewer or a browser
/// shows as one picture, so it is decoded like every other codec.
bool CopiesAsJpeg(FourCC codec);

/// What the decoder of `track`'s frames is told of them: its codec, size
/// and depth, codec configuration, MPEG-4 object type and colour table.
VideoFormat VideoFormatOf(const ImageTrackInfo& track);

/// What tells the pictures of `track`'s samples apart: two samples with the
/// same key show the same picture and go into one file. A sample copied as
/// JPEG is its bytes in the file (its offset and size), so samples that
/// share their bytes share a key; a decoded sample is only itself.
std::pair<std::uint64_t, std::uint64_t> PictureKey(const ImageTrackInfo& track,
                                                   std::uint32_t sample);

/// Empty, or why `movie`'s views are far more than the frames of its image
/// track hold (more than four views for each frame): a matrix that no
/// program walks view by view.
std::string TooManyViews(const ObjectDescription& movie);

class ViewFrames {
 public:
  /// The frames of `movie`, read from `source`, which it was read from; both
  /// must outlive this. Null with a message naming the file and the codec
  /// when the frames are not copied and libavcodec cannot decode them.
  /// `threads` are the decoder's own (VideoFormat::threads).
  static std::unique_ptr<ViewFrames> Create(const ByteSource& source,
                                            const ObjectDescription& movie, std::string* err,
                                            int threads = 1);
  ~ViewFrames();

  /// Whether the frames are copied (CopiesAsJpeg of the movie's codec).
  bool copies() const { return !m_frames; }

  /// The bytes of sample `sample`, for frames that are copied. False with a
  /// message naming the file, the frame (counted from 1) and the reason,
  /// also when the bytes do not start as a JPEG image.
  bool Jpeg(std::uint32_t sample, Bytes* out, std::string* err) const;

  /// The picture of sample `sample` (its number in the sample table)
  /// decoded, for frames that are not copied, with whatever it depends on.
  /// Samples asked for in presentation order cost one pass over the track.
  /// False with a message naming the file, the frame and the reason.
  bool Picture(std::uint32_t sample, RgbImage* out, std::string* err);

 private:
  ViewFrames(const ByteSource& source, const ObjectDescription& movie);

  const ByteSource& m_source;
  const ObjectDescription& m_movie;
  std::unique_ptr<TrackPictures> m_frames;  // null when the frames are copied
};

}  // namespace ovix
