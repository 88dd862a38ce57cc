#include "convert/conversion.h"

#include "convert/load_frames.h"
#include "frames/frame_pipeline.h"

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

std::string OutputPathFor(const std::string& directory) { return directory + "/output.mov"; }

bool IsValidRowCount(std::uint32_t rows, std::uint32_t count) {
  return rows != 0 && rows <= count && count % rows == 0;
}

bool MakeMovie(const FrameSource& frames, std::uint32_t columns, std::uint32_t rows,
               const std::string& outputPath, const ConversionOptions& options, std::string* err) {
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
  return movie->Write(err);
}

bool ConvertToMovie(const PathList& paths, std::uint32_t rows, const std::string& outputPath,
                    const ConversionOptions& options, std::string* err) {
  const auto count = static_cast<std::uint32_t>(paths.size());
  const std::uint32_t columns = count / rows;
  const MovieSettings& s = options.settings;
  return MakeMovie(LoadFrames(paths, rows, columns, s.flipPan, s.flipTilt, s.quality, s.width),
                   columns, rows, outputPath, options, err);
}

}  // namespace ovix
