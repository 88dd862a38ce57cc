#pragma once
// Frames at other sizes than their own: the sizes a frame is offered in, and
// the one scaler every codec's frames go through (a JPEG is shrunk while it
// decodes, then resampled to the exact size).
//
// Every function here keeps its state on the caller's stack, so any number of
// worker threads may call them at once.

#include <string>
#include <vector>

#include "frames/frame_source.h"
#include "frames/picture_finish.h"
#include "frames/rgb_image.h"

namespace ovix {

struct FrameSize {
  unsigned width = 0, height = 0;
};

inline bool operator==(FrameSize a, FrameSize b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(FrameSize a, FrameSize b) { return !(a == b); }

/// The height of a picture of `full`'s aspect ratio that is `width` wide,
/// rounded to the nearest even number (halves round up), and at least 2.
unsigned EvenHeightForWidth(FrameSize full, unsigned width);

/// The sizes a frame of `full` is offered in: `full` first, then about half
/// the width each (the width `full.width` / 2^k rounded to the nearest even
/// number, the height by EvenHeightForWidth), as long as the width is still
/// at least `smallest`. A frame narrower than twice `smallest` has only its
/// own size.
std::vector<FrameSize> SizeLadder(FrameSize full, unsigned smallest = 320);

/// Decodes JPEG `bytes` at the smallest libjpeg scale (1/8, 1/4, 1/2, 1) that
/// still covers `size`, then resamples to exactly `size` with ScaleImage.
/// The bytes pass the same header checks and the same decoder as every
/// other JPEG picture (image_decode.h). False with the reason: not JPEG
/// data, a declared size past the limits, the decoder's message, or a size
/// with a side of 0 or above 65535.
bool DecodeJpegScaled(const Bytes& bytes, FrameSize size, RgbImage* out, std::string* err);

/// As above, and sets `*decoded` to the size libjpeg decoded the picture at,
/// before the resampling.
bool DecodeJpegScaled(const Bytes& bytes, FrameSize size, RgbImage* out, FrameSize* decoded,
                      std::string* err);

/// Decodes `bytes`, a whole image file, at `width` pixels wide and the
/// height EvenHeightForWidth gives for its own size: a JPEG through
/// DecodeJpegScaled, any other format decoded whole (DecodeImageBytes) and
/// resampled with ScaleImage. With a `claim`, the decode first waits until
/// the claim admits what the decode and the scaled picture hold. The picture
/// is finished as `finish` says before it is scaled (its alpha laid on a
/// colour or dropped, then turned: the width is the upright picture's).
/// False with the reason of the step that failed.
bool DecodeImageToWidth(Bytes bytes, unsigned width, RgbImage* out, std::string* err,
                        DecodeClaim* claim = nullptr, PictureFinish* finish = nullptr);

/// Resamples `in` to exactly `size`: each side that shrinks is averaged over
/// the area each output pixel covers, each side that grows is interpolated
/// linearly, and a side that keeps its length is copied. `out` may not be
/// `in`. False with the reason when `in` is empty or its pixels do not match
/// its sides, or a side of `size` is 0 or above 65535.
bool ScaleImage(const RgbImage& in, FrameSize size, RgbImage* out, std::string* err);

}  // namespace ovix
