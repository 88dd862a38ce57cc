/*
 * Forwards opening a track's pictures and encoding a PNG to a table of functions, which each call
 * looks up anew through VideoDecoders. A table set with UseVideoDecoders comes before the module,
 * so setting it ahead of the first call avoids loading. Failing to get a table is reported here;
 * later failures are worded by the table's functions.
 */
#include "frames/video_frames.h"

#include <atomic>
#include <utility>

#include "program/modules.h"
#include "text/four_char_code.h"

namespace ovix {

namespace {

// Only the pointer is kept, so the table must outlive its use; null means the module is loaded.
std::atomic<const VideoModule*> g_linked{nullptr};

// The decoders, loaded the first time they are asked for (from any thread:
// LoadModule loads once, under its lock). Null with the reason.
const VideoModule* VideoDecoders(std::string* reason) {
  if (const VideoModule* linked = g_linked) return linked;
  return LoadModule<VideoModule>(kVideoModuleFile, kVideoModuleVersion, reason);
}

}  // namespace

TrackPictures::~TrackPictures() = default;

// Null brings back loading on demand; pictures already open keep the code they came from.
void UseVideoDecoders(const VideoModule* module) { g_linked = module; }

std::unique_ptr<TrackPictures> OpenTrackPictures(const VideoFormat& format,
                                                 const std::vector<TrackSample>& samples,
                                                 TrackFrames::ReadSample read, std::string* err) {
  std::string reason;
  const VideoModule* decoders = VideoDecoders(&reason);
  // The codec's four bytes have no terminating zero, so their length goes with them into the
  // message.
  if (decoders == nullptr) {
    *err = "cannot decode the codec " + QuotedFourCharCode({format.codec, 4}) +
           ": the video decoders cannot be loaded: " + reason;
    return nullptr;
  }
  return decoders->open(format, samples, std::move(read), err);
}

bool EncodeFramePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err) {
  std::string reason;
  const VideoModule* decoders = VideoDecoders(&reason);
  if (decoders == nullptr) {
    *err = "cannot encode the frame as PNG: the video decoders cannot be loaded: " + reason;
    return false;
  }
  return decoders->encodePng(image, out, err);
}

}  // namespace ovix
