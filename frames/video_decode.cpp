#include "frames/video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

#include "frames/codec_tags.h"
#include "frames/image_header.h"
#include "text/four_char_code.h"

namespace ovix {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // The result needs no check: av_strerror writes a generic text even for a code it does not know.
  av_strerror(code, text, sizeof text);
  return text;
}

// libav would print its complaints to standard error beside the program's own
// messages; the reason it returns goes into those messages instead. Set once,
// before the first codec is used, from whichever thread comes first.
void QuietLibav() {
  // Initialisation of a function-local static is thread-safe, so concurrent first callers wait
  // until the level is set. The level applies to the whole process.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  static_cast<void>(quiet);
}

// libav's free functions take the pointer's address and null it; here that is only the deleter's
// own copy.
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
  // The context owns this block and avcodec_free_context releases it, so it must come from libav's
  // allocator. The zeroed padding is there because libavcodec's bit readers may read past the
  // configuration's end.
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
  // The colour table given with every packet, AVPALETTE_COUNT colours; empty
  // for codecs of more than 8 bits a pixel.
  std::vector<std::uint32_t> palette;
  // libswscale's destination: its rows padded and aligned as its vector code
  // writes them, a few bytes past the last pixel of a row. The pixels are
  // copied out of it row by row.
  Frame rgb{av_frame_alloc()};
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here, where State is complete; unique_ptr could not delete it from the header.
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::Create(const VideoFormat& format, std::string* err) {
  QuietLibav();
  const std::string name = QuotedFourCharCode({format.codec, 4});
  // From unsigned bytes: MKTAG of a negative char would shift a negative value.
  const auto byte = [&](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(format.codec[i]));
  };
  const unsigned tag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  // MPEG-4's 'mp4v' holds whatever its elementary stream descriptor names.
  AVCodecID id = AV_CODEC_ID_NONE;
  if (tag == MKTAG('m', 'p', '4', 'v') && format.objectType != 0)
    id = VideoCodecOfMpeg4ObjectType(format.objectType);
  if (id == AV_CODEC_ID_NONE) id = VideoCodecOfTag(tag);
  const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!decoder) {
    *err = "libavcodec cannot decode the codec " + name;
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->codec = name;
  state->context.reset(avcodec_alloc_context3(decoder));
  if (!state->context || !state->frame || !state->packet || !state->rgb) {
    *err = "out of memory for a decoder of the codec " + name;
    return nullptr;
  }
  AVCodecContext* c = state->context.get();
  c->codec_tag = tag;
  c->width = format.width;
  c->height = format.height;
  // Uncompressed greys are indices into their ramp, as 8 bits of colour are.
  c->bits_per_coded_sample =
      id == AV_CODEC_ID_RAWVIDEO && !format.palette.empty() ? format.depth & 0x1F : format.depth;
  c->thread_count = format.threads;
  // A frame may take no more memory than one photo may: libavcodec refuses
  // a larger one, whatever the sample description or the codec's own header
  // declares.
  c->max_pixels = static_cast<std::int64_t>(DecodeMemoryLimit() / kDecodedBytesPerPixel);
  if (!format.palette.empty()) {
    state->palette.assign(AVPALETTE_COUNT, 0xFF000000u);
    std::copy_n(format.palette.begin(),
                std::min<std::size_t>(format.palette.size(), AVPALETTE_COUNT),
                state->palette.begin());
  }
  if (!SetExtradata(c, format.config)) {
    *err = "out of memory for a decoder of the codec " + name;
    return nullptr;
  }
  if (const int rc = avcodec_open2(c, decoder, nullptr); rc < 0) {
    *err = "libavcodec cannot open a decoder of the codec " + name + ": " + AvError(rc);
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

bool VideoDecoder::Send(const std::vector<std::uint8_t>& sample, bool keyFrame, std::int64_t pts,
                        std::string* err) {
  State& s = *m_state;
  // libavcodec takes a packet of no bytes for the end of the stream.
  if (sample.empty()) {
    *err = "a frame of the codec " + s.codec + " holds no bytes";
    return false;
  }
  // libavcodec reads a few bytes past the end of a packet: give it padding.
  if (av_new_packet(s.packet.get(), static_cast<int>(sample.size())) < 0) {
    *err = "out of memory for a frame of the codec " + s.codec;
    return false;
  }
  std::memcpy(s.packet->data, sample.data(), sample.size());
  // Each packet brings the palette, so that decoding may start at any key frame.
  if (!s.palette.empty()) {
    std::uint8_t* side =
        av_packet_new_side_data(s.packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!side) {
      av_packet_unref(s.packet.get());
      *err = "out of memory for a frame of the codec " + s.codec;
      return false;
    }
    std::memcpy(side, s.palette.data(), AVPALETTE_SIZE);
  }
  if (keyFrame) s.packet->flags |= AV_PKT_FLAG_KEY;
  s.packet->pts = s.packet->dts = pts;
  const int rc = avcodec_send_packet(s.context.get(), s.packet.get());
  av_packet_unref(s.packet.get());
  if (rc < 0) {
    *err = "libavcodec cannot decode a frame of the codec " + s.codec + ": " + AvError(rc);
    return false;
  }
  return true;
}

bool VideoDecoder::SendEnd(std::string* err) {
  State& s = *m_state;
  const int rc = avcodec_send_packet(s.context.get(), nullptr);
  // AVERROR_EOF means the end was already announced, which does no harm.
  if (rc < 0 && rc != AVERROR_EOF) {
    *err = "libavcodec cannot end the frames of the codec " + s.codec + ": " + AvError(rc);
    return false;
  }
  return true;
}

bool VideoDecoder::Receive(RgbImage* out, std::int64_t* pts, bool* got, std::string* err) {
  State& s = *m_state;
  *got = false;
  const int rc = avcodec_receive_frame(s.context.get(), s.frame.get());
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
  if (rc < 0) {
    *err = "libavcodec cannot decode a frame of the codec " + s.codec + ": " + AvError(rc);
    return false;
  }
  const AVFrame& f = *s.frame;
  *pts = f.pts;
  // A picture of indices whose colours are all zero came without its
  // table: it would show black.
  if (f.format == AV_PIX_FMT_PAL8 && s.palette.empty() &&
      std::all_of(f.data[1], f.data[1] + AVPALETTE_SIZE, [](std::uint8_t b) { return b == 0; })) {
    *err = "the frames of the codec " + s.codec +
           " are indices into a colour table, and the sample description gives none";
    av_frame_unref(s.frame.get());
    return false;
  }
  s.scale.reset(sws_getCachedContext(s.scale.release(), f.width, f.height,
                                     static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!s.scale) {
    *err = "libswscale cannot convert the frames of the codec " + s.codec + " to RGB";
    av_frame_unref(s.frame.get());
    return false;
  }
  AVFrame& rgb = *s.rgb;
  if (rgb.width != f.width || rgb.height != f.height || !rgb.buf[0]) {
    av_frame_unref(&rgb);
    rgb.width = f.width;
    rgb.height = f.height;
    rgb.format = AV_PIX_FMT_RGB24;
    if (av_frame_get_buffer(&rgb, 0) < 0) {
      *err = "out of memory for a frame of the codec " + s.codec;
      av_frame_unref(s.frame.get());
      return false;
    }
  }
  sws_scale(s.scale.get(), f.data, f.linesize, 0, f.height, rgb.data, rgb.linesize);
  const auto row = static_cast<std::size_t>(f.width) * 3;
  out->width = f.width;
  out->height = f.height;
  out->pixels.resize(row * static_cast<std::size_t>(f.height));
  for (int y = 0; y < f.height; ++y)
    std::memcpy(out->pixels.data() + row * static_cast<std::size_t>(y),
                rgb.data[0] + static_cast<std::ptrdiff_t>(y) * rgb.linesize[0], row);
  av_frame_unref(s.frame.get());
  *got = true;
  return true;
}

void VideoDecoder::Restart() { avcodec_flush_buffers(m_state->context.get()); }

TrackFrames::TrackFrames(std::unique_ptr<VideoDecoder> decoder,
                         const std::vector<TrackSample>& samples, ReadSample read)
    : m_decoder(std::move(decoder)), m_read(std::move(read)) {
  const auto count = static_cast<std::uint32_t>(samples.size());
  for (const TrackSample& s : samples) m_keyFrames.push_back(s.keyFrame);
  m_sampleOf.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) m_sampleOf[i] = i;
  // Presentation times 0, 3, 1, 2 give m_sampleOf 0, 2, 3, 1 and, inverted below, m_frameOf 0, 3,
  // 1, 2. The stable sort keeps samples of equal time in decode order.
  std::stable_sort(m_sampleOf.begin(), m_sampleOf.end(), [&](std::uint32_t a, std::uint32_t b) {
    return samples[a].presentationTime < samples[b].presentationTime;
  });
  m_frameOf.resize(count);
  for (std::uint32_t f = 0; f < count; ++f) m_frameOf[m_sampleOf[f]] = f;
}

void TrackFrames::Restart(std::uint32_t sample) {
  // A decoder that has been given nothing needs no flush. Flushing also lifts the end-of-stream
  // state, after which libavcodec would refuse samples.
  if (m_running || m_nextSample > 0) m_decoder->Restart();
  m_running = true;
  m_firstSample = m_nextSample = sample;
  m_shown = m_ended = false;
}

bool TrackFrames::Frame(std::uint32_t wanted, RgbImage* out, std::string* err) {
  const auto count = static_cast<std::uint32_t>(m_keyFrames.size());
  const auto number = [](std::uint32_t i) {
    return "frame " + std::to_string(std::uint64_t{i} + 1);
  };
  if (wanted >= count) {
    *err = "no " + number(wanted) + " in a track of " + std::to_string(count);
    return false;
  }
  // Its place in presentation order, in which the decoder gives its pictures.
  const std::uint32_t index = m_frameOf[wanted];
  // The nearest key frame at or before the sample that is shown no later: a
  // key frame may be shown after B-frames that follow it in decode order but
  // refer to the frames before it.
  std::uint32_t key = wanted;
  while (key > 0 && !(m_keyFrames[key] && m_frameOf[key] <= index)) --key;
  const bool onItsWay = m_running && m_firstSample <= wanted && m_frameOf[m_firstSample] <= index &&
                        (!m_shown || m_lastFrame < index) && key <= m_nextSample;
  if (!onItsWay) Restart(key);

  // Until a failure is mended by starting again, no frame is where it seems.
  const auto fail = [&](const std::string& what) {
    *err = what + ": " + *err;
    m_running = false;
    return false;
  };
  for (;;) {
    bool got = false;
    std::int64_t pts = 0;
    if (!m_decoder->Receive(out, &pts, &got, err)) return fail(number(wanted));
    if (got) {
      if (pts < 0 || pts >= count) {
        *err = "the decoder gives a frame of no sample";
        return fail(number(wanted));
      }
      const std::uint32_t frame = m_frameOf[static_cast<std::uint32_t>(pts)];
      m_shown = true;
      m_lastFrame = frame;
      if (frame == index) return true;
      if (frame > index) break;  // the decoder passed over it
      continue;
    }
    if (m_nextSample < count) {
      const std::uint32_t sample = m_nextSample++;
      if (!m_read(sample, &m_sample, err)) {
        m_running = false;
        return false;
      }
      if (!m_decoder->Send(m_sample, m_keyFrames[sample], sample, err)) return fail(number(sample));
    } else if (!m_ended) {
      m_ended = true;
      if (!m_decoder->SendEnd(err)) return fail(number(wanted));
    } else {
      break;
    }
  }
  *err = "the decoder gives no picture for it";
  return fail(number(wanted));
}

bool EncodePng(const RgbImage& image, std::vector<std::uint8_t>* out, std::string* err) {
  QuietLibav();
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  // Without an encoder the context stays null, so the check below covers both cases.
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
  // avcodec_open2 refuses a video encoder without a time base; for a single picture the value has
  // no other effect.
  c->time_base = AVRational{1, 1};
  if (const int rc = avcodec_open2(c.get(), encoder, nullptr); rc < 0) {
    *err = "libavcodec cannot open its PNG encoder: " + AvError(rc);
    return false;
  }
  frame->width = image.width;
  frame->height = image.height;
  frame->format = AV_PIX_FMT_RGB24;
  // The frame only borrows the pixels: with no buffer reference set, freeing it leaves them alone,
  // and libavcodec copies the data on sending. `pixels` must hold width x height x 3 bytes.
  frame->data[0] = const_cast<std::uint8_t*>(image.pixels.data());
  frame->linesize[0] = image.width * 3;
  int rc = avcodec_send_frame(c.get(), frame.get());
  // PNG codes each picture by itself, so the packet is ready without draining the encoder.
  if (rc >= 0) rc = avcodec_receive_packet(c.get(), packet.get());
  if (rc < 0) {
    *err = "libavcodec cannot encode a PNG image: " + AvError(rc);
    return false;
  }
  out->assign(packet->data, packet->data + packet->size);
  return true;
}

}  // namespace ovix
