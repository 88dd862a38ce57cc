#pragma once
// The frames of video tracks of codecs other than JPEG, decoded by FFmpeg's
// libavcodec in a module (program/modules.h) that a program loads the first
// time such a frame must be decoded, so that no program maps FFmpeg for a
// movie of JPEG frames (every movie of ovix). The module's code is
// frames/video_decode.cpp, wrapped by frames/video_tracks.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/rgb_image.h"
#include "frames/video_decode.h"

namespace ovix {

/// The pictures of one video track, each that of its own sample (as
/// TrackFrames gives them).
class TrackPictures {
 public:
  virtual ~TrackPictures();
  /// The picture coded in sample `sample` into `out`. False with a message
  /// that names the frame and the reason.
  virtual bool Frame(std::uint32_t sample, RgbImage* out, std::string* err) = 0;
};

constexpr const char kVideoModuleFile[] = "ovix-video.so";
constexpr std::uint32_t kVideoModuleVersion = 1;

struct VideoModule {
  std::uint32_t version;
  /// The pictures of a track of `format` whose samples are `samples`, read
  /// by `read`. Null with a message naming the codec when libavcodec has no
  /// decoder for it.
  std::unique_ptr<TrackPictures> (*open)(const VideoFormat& format,
                                         const std::vector<TrackSample>& samples,
                                         TrackFrames::ReadSample read, std::string* err);
  /// `image` as a PNG file's bytes, encoded by libavcodec.
  bool (*encodePng)(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err);
};

/// The table of the video decoders, as the module's entry point returns it;
/// for programs that link the decoders rather than load them (the tests).
const VideoModule& LinkedVideoDecoders();

/// Makes `module` the video decoders, in place of loading them.
void UseVideoDecoders(const VideoModule* module);

/// VideoModule::open, the module loaded first if need be. Null with "cannot
/// decode the codec 'CODE': the video decoders cannot be loaded: REASON" when
/// the module cannot be loaded.
std::unique_ptr<TrackPictures> OpenTrackPictures(const VideoFormat& format,
                                                 const std::vector<TrackSample>& samples,
                                                 TrackFrames::ReadSample read, std::string* err);

/// VideoModule::encodePng, the module loaded first if need be.
bool EncodeFramePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err);

}  // namespace ovix
