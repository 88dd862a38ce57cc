#pragma once
// Decoding the frames of a QuickTime video track to RGB pixels with FFmpeg's
// libavcodec, the codec chosen from the track's four-character code ('raw ',
// 'rle ', 'png ', 'cvid', 'SVQ1', 'mjpa', ...). Codecs whose frames depend on
// earlier ones are fed the samples in order, from a key frame. libav's own log
// stays silent: what went wrong comes back in the messages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/rgb_image.h"

namespace ovix {

class VideoDecoder {
 public:
  /// A decoder for frames of `codec` (the four bytes of the sample description's
  /// data format), `width` x `height` at `depth` bits per pixel. `config` is
  /// the codec configuration some codecs need (the body of the description's
  /// 'avcC' atom, say), or empty. Null with a message naming the codec when
  /// libavcodec has no decoder for it.
  static std::unique_ptr<VideoDecoder> Create(const char (&codec)[4], int width, int height,
                                              int depth, const std::vector<std::uint8_t>& config,
                                              std::string* err);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  /// Decodes the next sample into `out`; `keyFrame` says whether it decodes
  /// without the frames before it (some codecs, PNG among them, add a frame
  /// that is not a key frame to the one before). False with a message naming
  /// the codec and libavcodec's reason when the sample cannot be decoded.
  bool Decode(const std::vector<std::uint8_t>& sample, bool keyFrame, RgbImage* out,
              std::string* err);

 private:
  struct State;
  explicit VideoDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

/// `image` as a PNG file's bytes, encoded by libavcodec. False with a message when encoding fails.
bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err);

}  // namespace ovix
