#include "web/frame_export.h"

#include <cstdio>

namespace ovix {
namespace {

const FourCC kJpegCodec("jpeg");

}  // namespace

std::string CodecName(const FourCC& codec) {
  std::string name;
  bool printable = true;
  for (char c : codec.code) printable = printable && c >= 0x20 && c < 0x7F;
  if (printable) return "'" + std::string(codec.code, 4) + "'";
  for (char c : codec.code) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
    name += hex;
  }
  return "0x" + name;
}

FrameExporter::FrameExporter(std::unique_ptr<MovieFile> file, const ObjectDescription& movie)
    : m_file(std::move(file)), m_movie(movie), m_copies(movie.image.codec == kJpegCodec) {}

FrameExporter::~FrameExporter() = default;

std::unique_ptr<FrameExporter> FrameExporter::Create(const std::string& path,
                                                     const ObjectDescription& movie,
                                                     std::string* err) {
  auto file = MovieFile::Open(path, err);
  if (!file) return nullptr;
  std::unique_ptr<FrameExporter> exporter(new FrameExporter(std::move(file), movie));
  if (!exporter->m_copies) {
    *err = "'" + path + "': cannot decode frames of the codec " + CodecName(movie.image.codec);
    return nullptr;
  }
  return exporter;
}

bool FrameExporter::Jpeg(std::uint32_t sample, Bytes* out, std::string* err) {
  const FrameSample& where = m_movie.image.samples.at(sample);
  if (!m_file->Read(where.offset, where.size, out, err)) return false;
  if (out->size() < 4 || (*out)[0] != 0xFF || (*out)[1] != 0xD8) {
    *err = "'" + m_file->path() + "': frame " + std::to_string(sample) + " at offset " +
           std::to_string(where.offset) + " is not a JPEG image";
    return false;
  }
  return true;
}

}  // namespace ovix
