// The video decoders' side of frames/video_frames.h: a track's pictures as
// VideoDecoder and TrackFrames make them, and the table that the module's
// entry point (frames/video_module.cpp) returns.

#include <utility>

#include "frames/video_frames.h"

namespace ovix {

namespace {

class DecodedTrack : public TrackPictures {
 public:
  DecodedTrack(std::unique_ptr<VideoDecoder> decoder, const std::vector<TrackSample>& samples,
               TrackFrames::ReadSample read)
      : m_frames(std::move(decoder), samples, std::move(read)) {}
  bool Frame(std::uint32_t sample, RgbImage* out, std::string* err) override {
    return m_frames.Frame(sample, out, err);
  }

 private:
  TrackFrames m_frames;
};

std::unique_ptr<TrackPictures> Open(const VideoFormat& format,
                                    const std::vector<TrackSample>& samples,
                                    TrackFrames::ReadSample read, std::string* err) {
  std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Create(format, err);
  if (!decoder) return nullptr;
  return std::make_unique<DecodedTrack>(std::move(decoder), samples, std::move(read));
}

}  // namespace

const VideoModule& LinkedVideoDecoders() {
  static const VideoModule table{kVideoModuleVersion, Open, EncodePng};
  return table;
}

}  // namespace ovix
