#include "frames/video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "text/four_char_code.h"

namespace ovix {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// libav would print its complaints to standard error beside the program's own
// messages; the reason it returns goes into those messages instead. Set once,
// before the first codec is used, from whichever thread comes first.
void QuietLibav() {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  static_cast<void>(quiet);
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

bool SetExtradata(AVCodecContext* c, const std::vector<std::uint8_t>& data) {
  if (data.empty()) return true;
  c->extradata = static_cast<std::uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!c->extradata) return false;
  std::memcpy(c->extradata, data.data(), data.size());
  c->extradata_size = static_cast<int>(data.size());
  return true;
}

}  // namespace

struct VideoDecoder::State {
  std::string codec;
  CodecContext context;
  Frame frame{av_frame_alloc()};
  Packet packet{av_packet_alloc()};
  std::unique_ptr<SwsContext, ScaleFree> scale;
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::Create(const char (&codec)[4], int width, int height,
                                                   int depth,
                                                   const std::vector<std::uint8_t>& config,
                                                   std::string* err) {
  QuietLibav();
  const std::string name = QuotedFourCharCode({codec, 4});
  const unsigned tag = MKTAG(codec[0], codec[1], codec[2], codec[3]);
  const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
  const AVCodecID id = av_codec_get_id(tables, tag);
  const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!decoder) {
    *err = "libavcodec cannot decode the codec " + name;
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->codec = name;
  state->context.reset(avcodec_alloc_context3(decoder));
  if (!state->context || !state->frame || !state->packet) {
    *err = "out of memory for a decoder of the codec " + name;
    return nullptr;
  }
  AVCodecContext* c = state->context.get();
  c->codec_tag = tag;
  c->width = width;
  c->height = height;
  c->bits_per_coded_sample = depth;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (!SetExtradata(c, config)) {
    *err = "out of memory for a decoder of the codec " + name;
    return nullptr;
  }
  if (const int rc = avcodec_open2(c, decoder, nullptr); rc < 0) {
    *err = "libavcodec cannot open a decoder of the codec " + name + ": " + AvError(rc);
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

bool VideoDecoder::Decode(const std::vector<std::uint8_t>& sample, bool keyFrame, RgbImage* out,
                          std::string* err) {
  State& s = *m_state;
  // libavcodec reads a few bytes past the end of a packet: give it padding.
  if (av_new_packet(s.packet.get(), static_cast<int>(sample.size())) < 0) {
    *err = "out of memory for a frame of the codec " + s.codec;
    return false;
  }
  std::memcpy(s.packet->data, sample.data(), sample.size());
  if (keyFrame) s.packet->flags |= AV_PKT_FLAG_KEY;
  int rc = avcodec_send_packet(s.context.get(), s.packet.get());
  av_packet_unref(s.packet.get());
  if (rc >= 0) rc = avcodec_receive_frame(s.context.get(), s.frame.get());
  if (rc < 0) {
    *err = "libavcodec cannot decode a frame of the codec " + s.codec + ": " +
           (rc == AVERROR(EAGAIN) ? std::string("the decoder holds the frame back") : AvError(rc));
    return false;
  }
  const AVFrame& f = *s.frame;
  s.scale.reset(sws_getCachedContext(s.scale.release(), f.width, f.height,
                                     static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!s.scale) {
    *err = "libswscale cannot convert the frames of the codec " + s.codec + " to RGB";
    av_frame_unref(s.frame.get());
    return false;
  }
  out->width = f.width;
  out->height = f.height;
  out->pixels.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3, 0);
  std::uint8_t* planes[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {f.width * 3, 0, 0, 0};
  sws_scale(s.scale.get(), f.data, f.linesize, 0, f.height, planes, strides);
  av_frame_unref(s.frame.get());
  return true;
}

bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err) {
  QuietLibav();
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  CodecContext c(encoder ? avcodec_alloc_context3(encoder) : nullptr);
  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  if (!c || !frame || !packet) {
    *err = "libavcodec has no PNG encoder";
    return false;
  }
  c->width = image.width;
  c->height = image.height;
  c->pix_fmt = AV_PIX_FMT_RGB24;
  c->time_base = AVRational{1, 1};
  if (const int rc = avcodec_open2(c.get(), encoder, nullptr); rc < 0) {
    *err = "libavcodec cannot open its PNG encoder: " + AvError(rc);
    return false;
  }
  frame->width = image.width;
  frame->height = image.height;
  frame->format = AV_PIX_FMT_RGB24;
  frame->data[0] = const_cast<std::uint8_t*>(image.pixels.data());
  frame->linesize[0] = image.width * 3;
  int rc = avcodec_send_frame(c.get(), frame.get());
  if (rc >= 0) rc = avcodec_receive_packet(c.get(), packet.get());
  if (rc < 0) {
    *err = "libavcodec cannot encode a PNG image: " + AvError(rc);
    return false;
  }
  out->assign(packet->data, packet->data + packet->size);
  return true;
}

}  // namespace ovix
