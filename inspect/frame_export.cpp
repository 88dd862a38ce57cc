#include "inspect/frame_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "frames/video_decode.h"
#include "movie/byte_reader.h"
#include "text/plural.h"
#include "views/view_frames.h"

namespace ovix {

namespace {

std::string Padded(std::uint64_t value, std::uint64_t count) {
  std::string digits = std::to_string(value);
  const std::size_t width = std::to_string(count > 0 ? count - 1 : 0).size();
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

bool WriteFile(const std::string& path, const Bytes& bytes, std::string* err) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  *err = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::string ViewFileName(const ObjectDescription& movie, std::uint32_t viewState, std::uint32_t row,
                         std::uint32_t column, std::uint32_t frame) {
  const ObjectInfo& o = movie.object;
  std::string name;
  if (o.viewStateCount > 1) name += "state" + Padded(viewState, o.viewStateCount) + "-";
  name += "row" + Padded(row, o.rows) + "-column" + Padded(column, o.columns);
  if (movie.FramesPerView() > 1) name += "-frame" + Padded(frame, movie.FramesPerView());
  return name;
}

bool ExportFrames(const ByteSource& source, const ObjectDescription& movie,
                  const std::string& directory, std::size_t* written, std::string* err) {
  *written = 0;
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    *err = directory + ": " + std::strerror(errno);
    return false;
  }
  // The sample of every view's frame, and its name. A matrix far larger than
  // the image track is not walked view by view.
  const ObjectInfo& o = movie.object;
  const std::uint32_t frames = movie.FramesPerView();
  const double views = static_cast<double>(o.viewStateCount) * o.rows * o.columns * frames;
  if (views > 4.0 * static_cast<double>(movie.image.samples.size()) + 16) {
    *err = source.path() + ": " + Plural(o.columns, "column", "columns") + " x " +
           Plural(o.rows, "row", "rows") + " x " +
           Plural(o.viewStateCount, "view state", "view states") + " x " +
           Plural(frames, "frame per view", "frames per view") +
           " are far more views than the image track's " +
           Plural(movie.image.samples.size(), "frame", "frames");
    return false;
  }
  std::map<std::size_t, std::string> names;
  for (std::uint32_t s = 0; s < o.viewStateCount; ++s)
    for (std::uint32_t r = 0; r < o.rows; ++r)
      for (std::uint32_t c = 0; c < o.columns; ++c)
        for (std::uint32_t f = 0; f < frames; ++f) {
          const long long index = movie.SampleIndex(s, r, c, f);
          if (index < 0) continue;
          names.emplace(static_cast<std::size_t>(index),
                        directory + "/" + ViewFileName(movie, s, r, c, f));
        }
  if (names.empty()) return true;

  std::unique_ptr<ViewFrames> viewFrames = ViewFrames::Create(source, movie, err);
  if (!viewFrames) return false;
  // The views in the order of their samples: decoders of frames that depend
  // on earlier ones then pass over the track once.
  Bytes bytes;
  RgbImage image;
  for (const auto& [index, name] : names) {
    const auto sample = static_cast<std::uint32_t>(index);
    if (viewFrames->copies()) {
      if (!viewFrames->Jpeg(sample, &bytes, err)) return false;
      if (!WriteFile(name + ".jpg", bytes, err)) return false;
    } else {
      if (!viewFrames->Picture(sample, &image, err)) return false;
      if (!EncodePng(image, &bytes, err)) {
        *err = name + ".png: " + *err;
        return false;
      }
      if (!WriteFile(name + ".png", bytes, err)) return false;
    }
    ++*written;
  }
  return true;
}

}  // namespace ovix
