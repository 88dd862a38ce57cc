#include "web/frame_export.h"

#include "frames/decode_budget.h"
#include "frames/frame_limits.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "frames/jpeg_encode.h"
#include "text/printable_text.h"

namespace ovix {
namespace {

// Messages count frames from 1, as the reader's findings do.
std::string FrameNumber(std::uint32_t sample) { return std::to_string(std::uint64_t{sample} + 1); }

// The most reference frames a decoder of the codecs libavcodec reads keeps
// (H.264's and HEVC's decoded picture buffer), and the RGB frame libswscale
// converts into, each at most 3 bytes a pixel.
constexpr std::uint64_t kReferenceFrames = 16 + 1;
constexpr std::uint64_t kReferenceBytesPerPixel = 3;

}  // namespace

FrameExporter::FrameExporter(const ByteSource& source, const ObjectDescription& movie,
                             std::unique_ptr<ViewFrames> frames)
    : m_source(source), m_movie(movie), m_frames(std::move(frames)) {}

FrameExporter::~FrameExporter() = default;

std::uint64_t FrameExporter::StandingBytes(const ObjectDescription& movie) {
  if (CopiesAsJpeg(movie.image.codec)) return 0;
  return kReferenceFrames * kReferenceBytesPerPixel * movie.image.width * movie.image.height;
}

std::unique_ptr<FrameExporter> FrameExporter::Create(const ByteSource& source,
                                                     const ObjectDescription& movie,
                                                     std::string* err) {
  std::unique_ptr<ViewFrames> frames = ViewFrames::Create(source, movie, err);
  if (!frames) return nullptr;
  return std::unique_ptr<FrameExporter>(new FrameExporter(source, movie, std::move(frames)));
}

bool FrameExporter::PictureSize(std::uint32_t sample, FrameSize* size, std::string* err) {
  if (!copies()) {
    DecodeClaim claim(&SharedDecodeBudget(), sample);
    claim.Admit(std::uint64_t{m_movie.image.width} * m_movie.image.height * 3);
    const bool decoded = m_frames->Picture(sample, &m_image, err);
    *size = {static_cast<unsigned>(m_image.width), static_cast<unsigned>(m_image.height)};
    m_image = RgbImage{};
    return decoded;
  }
  Bytes bytes;
  if (!m_frames->Jpeg(sample, &bytes, err)) return false;
  return JpegSize(sample, bytes, size, err);
}

bool FrameExporter::JpegSize(std::uint32_t sample, const Bytes& jpeg, FrameSize* size,
                             std::string* err) const {
  DeclaredSize declared;
  std::string why;
  if (!ReadDeclaredSize(jpeg.data(), jpeg.size(), &declared) || declared.pixels() == 0) {
    *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) +
           " has no JPEG frame header that gives its size";
    return false;
  }
  if (!CheckDeclaredBounds(jpeg.data(), jpeg.size(), &why)) {
    *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + ": " + why;
    return false;
  }
  *size = {static_cast<unsigned>(declared.width), static_cast<unsigned>(declared.height)};
  return true;
}

bool FrameExporter::Jpeg(std::uint32_t sample, Bytes* out, std::string* err) {
  if (m_frames->copies()) return m_frames->Jpeg(sample, out, err);
  return m_frames->Picture(sample, &m_image, err) && Encode(sample, m_image, out, err);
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
  // The decoded frame is freed before the claim ends, whatever happens.
  struct Release {
    RgbImage& image;
    ~Release() { image = RgbImage{}; }
  } release{m_image};
  if (!copies()) claim.Admit(std::uint64_t{m_movie.image.width} * m_movie.image.height * 3);
  if (!Jpeg(sample, &(*out)[0], err)) return false;
  FrameSize own;
  if (copies()) {
    if (!JpegSize(sample, (*out)[0], &own, err)) return false;
  } else {
    own = {static_cast<unsigned>(m_image.width), static_cast<unsigned>(m_image.height)};
  }
  if (own.width != sizes[0].width || own.height != sizes[0].height) {
    *err = Quoted(m_source.path()) + ": frame " + FrameNumber(sample) + " is " +
           std::to_string(own.width) + " x " + std::to_string(own.height) +
           " pixels, but the first is " + std::to_string(sizes[0].width) + " x " +
           std::to_string(sizes[0].height);
    return false;
  }
  if (copies() && sizes.size() > 1)
    claim.Admit(DecodeBytesNeeded((*out)[0], kMaxFrameSide, kMaxFrameSide));
  // The second size comes from the frame itself: a JPEG shrunk while it
  // decodes, another codec's picture scaled. Each smaller size is scaled from
  // the second, which costs far less than decoding the frame again.
  RgbImage second, scaled;
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    bool ok;
    if (i == 1) {
      ok = copies() ? DecodeJpegScaled((*out)[0], sizes[1], &second, err)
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
