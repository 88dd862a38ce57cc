/*
 * Builds the whole movie from the image paths before the output path is used, so a failed build
 * writes nothing there.
 */
#include "app/conversion.h"

#include "collect/load_frames.h"

namespace ovix {

std::string OutputPathFor(const std::string& directory) { return directory + "/output.mov"; }

bool IsValidRowCount(std::uint32_t rows, std::uint32_t count) {
  // The middle test refuses an empty list, since 0 % rows is 0 for any nonzero rows.
  return rows != 0 && rows <= count && count % rows == 0;
}

bool ConvertToMovie(const PathList& paths, std::uint32_t rows, bool flipPan, bool flipTilt,
                    const std::string& outputPath, const MovieOptions& options, std::string* err,
                    const std::function<void()>& framesLoaded) {
  const auto count = static_cast<std::uint32_t>(paths.size());
  // Needs a row count that IsValidRowCount accepts: 12 paths in 3 rows give 4 columns.
  const std::uint32_t columns = count / rows;
  const FrameMatrix frames = LoadFrames(paths, rows, columns, flipPan, flipTilt);
  const auto movie = qtvrObjectMovie::Build(frames, count, columns, rows, options, err);
  if (!movie) return false;
  if (framesLoaded) framesLoaded();
  return movie->Write(outputPath, err);
}

}  // namespace ovix
