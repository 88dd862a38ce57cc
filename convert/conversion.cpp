#include "convert/conversion.h"

#include <cstdint>

#include "convert/load_frames.h"
#include "frames/decoder_modules.h"
#include "frames/frame_pipeline.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

// Puts each frame into the movie as the workers hand it on, in frame order.
class MovieSink : public FrameSink {
 public:
  explicit MovieSink(qtvrObjectMovie& movie) : m_movie(movie) {}
  bool TakeFrame(std::uint32_t, const EncodedFrame& frame, std::string* err) override {
    return m_movie.AddFrame(frame.jpeg, frame.width, frame.height, err);
  }

 private:
  qtvrObjectMovie& m_movie;
};

}  // namespace

// An image that cannot be read is left to the conversion to report.
bool CheckWidthAgainstImages(const MovieSettings& settings, const PathList& paths,
                             std::string* err) {
  if (settings.width == 0 || paths.empty()) return true;
  Bytes bytes;
  std::string reason;
  DeclaredSize size;
  if (!ReadImageFile(paths.front(), &bytes, &reason) ||
      !ReadDeclaredSize(bytes.data(), bytes.size(), &size))
    return true;
  *err = CheckWidth(settings, size.width);
  return err->empty();
}

std::string OutputPathFor(const std::string& directory) { return directory + "/output.mov"; }

std::string OutputPathFor(const std::string& directory, const MovieSettings& settings) {
  return settings.output.empty() ? OutputPathFor(directory) : settings.output;
}

bool IsValidRowCount(std::uint32_t rows, std::uint32_t count) {
  return rows != 0 && rows <= count && count % rows == 0;
}

bool MakeMovie(const FrameSource& frames, std::uint32_t columns, std::uint32_t rows,
               const std::string& outputPath, const ConversionOptions& options, std::string* err) {
  // The command line and the dialog check each value as it is given; what
  // depends on the row count is checked here too, before anything is made.
  const std::string problem = CheckSettings(options.settings, rows);
  if (!problem.empty()) {
    *err = problem;
    return false;
  }
  // A movie named by the user that names a directory fails now, not at the
  // rename once every frame is made.
  if (!options.settings.output.empty() && IsDirectory(outputPath)) {
    *err = "cannot write " + Quoted(outputPath) + ": it is a directory";
    return false;
  }
  const auto movie = qtvrObjectMovie::Create(
      outputPath, MovieObject(options.settings, columns, rows), options.movie, err);
  if (!movie) return false;
  MovieSink sink(*movie);
  PipelineOptions pipeline;
  pipeline.workers = options.workers;
  pipeline.progress = options.progress;
  if (options.cancellation) pipeline.cancelled = &options.cancellation->Flag();
  if (!RunFramePipeline(frames, sink, pipeline, err)) return false;
  if (options.cancellation && options.cancellation->IsCancelled()) {
    *err = "interrupted";
    return false;
  }
  // A stop that comes while the movie is flushed still keeps it out of place;
  // once it is renamed, the conversion has succeeded.
  return movie->Write(err, options.cancellation ? &options.cancellation->Flag() : nullptr);
}

bool ConvertToMovie(const PathList& paths, std::uint32_t rows, const std::string& outputPath,
                    const ConversionOptions& options, std::string* err) {
  const auto count = static_cast<std::uint32_t>(paths.size());
  const std::uint32_t columns = count / rows;
  const MovieSettings& s = options.settings;
  // Before the workers start, on this thread: the toolkit's decoders, should
  // a photo need them.
  LoadDecodersFor(paths);
  return MakeMovie(LoadFrames(paths, rows, columns, s.flipPan, s.flipTilt, s.quality, s.width),
                   columns, rows, outputPath, options, err);
}

PathList ScanForConversion(const std::string& directory, const MovieSettings& settings,
                           const CancellationToken* cancellation, DirectoryProgress& progress) {
  WalkOptions walk;
  if (cancellation) walk.cancelled = &cancellation->Flag();
  walk.report = [&progress](const std::string& message) { progress.OnUnlistable(message); };
  const SuffixCase suffixCase = settings.anyCase ? SuffixCase::kAny : SuffixCase::kLower;
  std::vector<SkippedPhoto> skipped;
  PathList paths = ScanImageFiles(directory, walk, suffixCase, &skipped);
  const std::string note = SkippedPhotosNote(skipped, suffixCase);
  if (!note.empty()) progress.OnNote(note);
  return paths;
}

DirectoryConversion ConvertDirectory(const std::string& directory, std::uint32_t rows,
                                     const std::string& outputPath, ConversionOptions options,
                                     DirectoryProgress& progress, std::string* err) {
  const auto cancelled = [&options] {
    return options.cancellation && options.cancellation->IsCancelled();
  };
  const PathList paths =
      ScanForConversion(directory, options.settings, options.cancellation, progress);
  // Stopped during the walk, the list may be partial.
  if (cancelled()) return DirectoryConversion::Stopped;
  if (paths.empty()) return DirectoryConversion::NoImages;
  if (paths.size() > UINT32_MAX || !IsValidRowCount(rows, static_cast<std::uint32_t>(paths.size())))
    return DirectoryConversion::RowsNotDivisor;
  if (!CheckWidthAgainstImages(options.settings, paths, err))
    return DirectoryConversion::WidthTooLarge;
  options.progress = &progress;
  if (ConvertToMovie(paths, rows, outputPath, options, err)) return DirectoryConversion::Written;
  return cancelled() ? DirectoryConversion::Stopped : DirectoryConversion::Failed;
}

}  // namespace ovix
