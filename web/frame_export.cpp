#include "web/frame_export.h"

#include "frames/decode_budget.h"
#include "frames/frame_limits.h"
#include "frames/image_decode.h"
#include "frames/jpeg_encode.h"
#include "text/printable_text.h"

namespace ovix {
namespace {

// Only plain 'jpeg' frames are copied: Motion-JPEG ('mjpa', 'AVDJ', ...) may
// hold two interlaced fields in one sample, which a browser shows as one.
const FourCC kJpegCodec("jpeg");

bool StartsAsJpeg(const Bytes& bytes) {
  return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;  // start of image
}

// Messages count frames from 1, as the reader's findings do.
std::string FrameNumber(std::uint32_t sample) { return std::to_string(std::uint64_t{sample} + 1); }

}  // namespace

FrameExporter::FrameExporter(const ByteSource& source, const ObjectDescription& movie)
    : m_source(source), m_movie(movie), m_copies(movie.image.codec == kJpegCodec) {}

FrameExporter::~FrameExporter() = default;

std::unique_ptr<FrameExporter> FrameExporter::Create(const ByteSource& source,
                                                     const ObjectDescription& movie,
                                                     std::string* err) {
  std::unique_ptr<FrameExporter> exporter(new FrameExporter(source, movie));
  if (!exporter->m_copies) {
    const ImageTrackInfo& image = movie.image;
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Create(
        image.codec.code, image.width, image.height, image.depth, image.codecConfig, err);
    if (!decoder) {
      *err = Quoted(source.path()) + ": " + *err;
      return nullptr;
    }
    std::vector<TrackSample> order;
    for (const FrameSample& s : image.samples)
      order.push_back({s.sync, static_cast<std::int64_t>(s.time) + s.compositionOffset});
    exporter->m_frames = std::make_unique<TrackFrames>(
        std::move(decoder), order,
        [&source, &image](std::uint32_t i, Bytes* bytes, std::string* why) {
          return source.Read(image.samples[i].offset, image.samples[i].size, bytes, why);
        });
  }
  return exporter;
}

bool FrameExporter::Jpeg(std::uint32_t sample, Bytes* out, std::string* err) {
  if (sample >= m_movie.image.samples.size()) {
    *err = Quoted(m_source.path()) + ": no frame " + FrameNumber(sample);
    return false;
  }
  if (m_copies) {
    const FrameSample& where = m_movie.image.samples[sample];
    if (!m_source.Read(where.offset, where.size, out, err)) return false;
    if (!StartsAsJpeg(*out)) {
      *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + " at offset " +
             std::to_string(where.offset) + " is not a JPEG image";
      return false;
    }
    return true;
  }
  if (!m_frames->Frame(sample, &m_image, err)) {
    *err = Quoted(m_source.path()) + ": " + *err;
    return false;
  }
  return Encode(sample, m_image, out, err);
}

bool FrameExporter::Encode(std::uint32_t sample, const RgbImage& image, Bytes* out,
                           std::string* err) const {
  if (!EncodeJpeg(image, kFrameJpegQuality, out, err)) {
    *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + ": " + *err;
    return false;
  }
  return true;
}

bool FrameExporter::Files(std::uint32_t sample, const std::vector<FrameSize>& sizes,
                          std::vector<Bytes>* out, std::string* err) {
  out->resize(sizes.size());
  if (sizes.empty()) return true;
  // The decodes of one sample wait for room in the process's decode budget,
  // samples in rising order: another codec's picture at the movie's size, a
  // JPEG as if decoded whole (the second size is decoded at a scale no
  // larger).
  DecodeClaim claim(&SharedDecodeBudget(), sample);
  if (!m_copies) claim.Admit(std::uint64_t{m_movie.image.width} * m_movie.image.height * 3);
  if (!Jpeg(sample, &(*out)[0], err)) return false;
  if (m_copies && sizes.size() > 1)
    claim.Admit(DecodeBytesNeeded((*out)[0], kMaxFrameSide, kMaxFrameSide));
  // The second size comes from the frame itself: a JPEG shrunk while it
  // decodes, another codec's picture scaled. Each smaller size is scaled from
  // the second, which costs far less than decoding the frame again.
  RgbImage second, scaled;
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    bool ok;
    if (i == 1) {
      ok = m_copies ? DecodeJpegScaled((*out)[0], sizes[1], &second, err)
                    : ScaleImage(m_image, sizes[1], &second, err);
    } else {
      ok = ScaleImage(second, sizes[i], &scaled, err);
    }
    if (!ok) {
      *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + ": " + *err;
      return false;
    }
    if (!Encode(sample, i == 1 ? second : scaled, &(*out)[i], err)) return false;
  }
  return true;
}

}  // namespace ovix
