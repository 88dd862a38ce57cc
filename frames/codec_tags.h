#pragma once
// Which libavcodec codec decodes the frames of a QuickTime video track: by
// the data format of its sample description (the QuickTime codes, then the
// AVI ones that movies converted from AVI files keep), and for MPEG-4's
// 'mp4v' by the objectTypeIndication of its 'esds'.

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace ovix {

/// The codec of the data format `tag` (its four bytes, the first in the low
/// byte, as libavcodec counts them), or AV_CODEC_ID_NONE.
AVCodecID VideoCodecOfTag(std::uint32_t tag);

/// A data format and its codec, as the table holds them.
struct VideoCodecTag {
  std::uint32_t tag;
  AVCodecID id;
};
/// The whole table: the QuickTime codes, then the AVI ones, in the order a
/// lookup tries them.
std::vector<VideoCodecTag> VideoCodecTable();

/// The codec of an MPEG-4 elementary stream's objectTypeIndication (MPEG-4
/// Part 2, H.264, MPEG-1 and 2 video, MJPEG, PNG, ...), or AV_CODEC_ID_NONE.
AVCodecID VideoCodecOfMpeg4ObjectType(std::uint8_t objectType);

}  // namespace ovix
