#pragma once
// Decoding the frames of a QuickTime video track to RGB pixels with FFmpeg's
// libavcodec, the codec chosen from the track's four-character code ('raw ',
// 'rle ', 'png ', 'cvid', 'SVQ1', 'avc1', 'mp4v', ...). Samples go in in their
// decode order, from a key frame; frames come out in their presentation
// order, which differs where a codec has B-frames. libav's own log stays
// silent: what went wrong comes back in the messages.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames/rgb_image.h"

namespace ovix {

/// What a video track's sample description says of its frames.
struct VideoFormat {
  char codec[4] = {0, 0, 0, 0};  // the four bytes of its data format
  int width = 0, height = 0;
  int depth = 0;  // bits per pixel; 33 to 40 are greys of 1 to 8 bits
  /// The codec configuration that some codecs need (the body of the
  /// description's 'avcC' atom, or the decoder-specific info of its 'esds',
  /// say), or empty.
  std::vector<std::uint8_t> config;
  /// The objectTypeIndication of its 'esds', which names the codec of an
  /// 'mp4v' track (MPEG-4 Part 2, MPEG-1 or 2 video, MJPEG, PNG, ...); 0
  /// when there is none.
  std::uint8_t objectType = 0;
  /// The colours that pixels of 8 bits or fewer index, as 0xAARRGGBB; empty
  /// where the description gives none.
  std::vector<std::uint32_t> palette;
  /// The threads of libavcodec's own that decode it: 1, or
  /// kDecoderThreadsAllCores where the decoder is the only one at work.
  int threads = 1;
};

/// As many decoder threads as the machine has cores.
constexpr int kDecoderThreadsAllCores = 0;

class VideoDecoder {
 public:
  /// A decoder for frames of `format`. Null with a message naming the codec
  /// when libavcodec has no decoder for it.
  static std::unique_ptr<VideoDecoder> Create(const VideoFormat& format, std::string* err);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  /// Gives the decoder the next sample in decode order, marked with `pts`,
  /// which the frame coded in it comes out with; `keyFrame` says
  /// whether it decodes without the samples before it (some codecs, PNG among
  /// them, add a frame that is not a key frame to the one before). False with
  /// a message naming the codec and the reason when the sample cannot be
  /// decoded; an empty sample is refused.
  bool Send(const std::vector<std::uint8_t>& sample, bool keyFrame, std::int64_t pts,
            std::string* err);
  /// Says that no sample follows, so that the decoder gives up the frames it
  /// holds back to put them in presentation order.
  bool SendEnd(std::string* err);
  /// The next frame in presentation order, into `out`, with the mark of the
  /// sample it was coded in, when the decoder has one ready: `*got` says.
  /// False with a message when it cannot be made, also when its pixels are
  /// indices into a colour table that the format did not give.
  bool Receive(RgbImage* out, std::int64_t* pts, bool* got, std::string* err);
  /// Forgets every sample given and every frame held back, so that the next
  /// sample given may be any key frame.
  void Restart();

 private:
  struct State;
  explicit VideoDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

/// What the frames of a track are put in order by, for each sample.
struct TrackSample {
  bool keyFrame = true;
  std::int64_t presentationTime = 0;  // its decode time plus its composition offset
};

/// The pictures of one video track, each that of its own sample, asked for
/// in any order. The samples are decoded in decode order from the nearest
/// key frame at or before the wanted one (and shown no later), unless the
/// decoder is already on its way there; samples asked for in presentation
/// order (samples of equal time in decode order) cost one pass.
class TrackFrames {
 public:
  /// Reads sample `index` of the track into `bytes`; false with a message.
  using ReadSample =
      std::function<bool(std::uint32_t index, std::vector<std::uint8_t>* bytes, std::string* err)>;

  TrackFrames(std::unique_ptr<VideoDecoder> decoder, const std::vector<TrackSample>& samples,
              ReadSample read);

  /// The picture coded in sample `sample` (its number in the sample table)
  /// into `out`. False with a message that names the frame (the sample
  /// counted from 1) and the reason.
  bool Frame(std::uint32_t sample, RgbImage* out, std::string* err);

 private:
  // Starts again at key frame `sample`.
  void Restart(std::uint32_t sample);

  std::unique_ptr<VideoDecoder> m_decoder;
  std::vector<bool> m_keyFrames;
  std::vector<std::uint32_t> m_sampleOf;  // frame -> the sample it is coded in
  std::vector<std::uint32_t> m_frameOf;   // sample -> its frame
  ReadSample m_read;
  bool m_running = false;  // the decoder is on a pass from m_firstSample
  std::uint32_t m_firstSample = 0;
  std::uint32_t m_nextSample = 0;  // the next sample to give the decoder
  bool m_shown = false;            // a frame came out since the pass began,
  std::uint32_t m_lastFrame = 0;   // and this was the last
  bool m_ended = false;            // the decoder was told the track ends
  std::vector<std::uint8_t> m_sample;
};

/// `image` as a PNG file's bytes, encoded by libavcodec. False with a message when encoding fails.
bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err);

}  // namespace ovix
