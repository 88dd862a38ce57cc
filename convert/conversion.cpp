/*
 * Turns the images under a directory into one movie file. ConvertDirectory scans, checks the row
 * count and the width, and calls ConvertToMovie, which loads the frame matrix and lets MakeMovie
 * run the frame pipeline into the movie through a MovieSink. Failures come back as a result with a
 * message in `err`, while notes about the photos go to the progress object and stop nothing. One
 * cancellation flag is handed to the walk, the pipeline and the final write, so a stop takes
 * effect in whichever of them is running.
 */
#include "convert/conversion.h"

#include <cstdint>

#include "convert/load_frames.h"
#include "frames/decoder_modules.h"
#include "frames/frame_pipeline.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"
#include "frames/picture_finish.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

// Puts each frame into the movie as the workers hand it on, in frame order.
class MovieSink : public FrameSink {
 public:
  explicit MovieSink(qtvrObjectMovie& movie) : m_movie(movie) {}
  // The frame number is ignored: a frame's place in the movie is the order of these calls, so the
  // pipeline must hand frames on in sequence.
  bool TakeFrame(std::uint32_t, const EncodedFrame& frame, std::string* err) override {
    return m_movie.AddFrame(frame.jpeg, frame.width, frame.height, err);
  }

 private:
  // Not owned; MakeMovie keeps the movie alive for as long as the sink is used.
  qtvrObjectMovie& m_movie;
};

}  // namespace

// An image that cannot be read is left to the conversion to report.
bool CheckWidthAgainstImages(const MovieSettings& settings, const PathList& paths,
                             std::string* err) {
  // Without a set width or without images there is nothing to compare, and paths.front() needs a
  // non-empty list.
  if (settings.width == 0 || paths.empty()) return true;
  Bytes bytes;
  std::string reason;
  // Holds the sides as stored until the swap below: a 4000 x 3000 photo that its tag turns by a
  // quarter is checked against a width of 3000 when autoOrient is on. Only the first image is
  // looked at.
  DeclaredSize size;
  if (!ReadImageFile(paths.front(), &bytes, &reason) ||
      !ReadDeclaredSize(bytes.data(), bytes.size(), &size))
    return true;
  // The frames are made from the upright picture.
  if (settings.autoOrient && SwapsSides(ReadExifOrientation(bytes.data(), bytes.size()).value))
    std::swap(size.width, size.height);
  *err = CheckWidth(settings, size.width);
  // CheckWidth answers with an empty message when the width fits, so `err` is overwritten on
  // success too.
  return err->empty();
}

std::string OutputPathFor(const std::string& directory) { return directory + "/output.mov"; }

std::string OutputPathFor(const std::string& directory, const MovieSettings& settings) {
  return settings.output.empty() ? OutputPathFor(directory) : settings.output;
}

bool IsValidRowCount(std::uint32_t rows, std::uint32_t count) {
  // Zero is ruled out first because count % 0 is undefined. The middle test refuses an empty list,
  // which any row count would otherwise divide: 0 % 3 is 0. For 12 images 4 rows pass and 5 do
  // not.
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
  // From here on the returns before Write leave the new movie out of place, since Write is the
  // step that renames it.
  const auto movie = qtvrObjectMovie::Create(
      outputPath, MovieObject(options.settings, columns, rows), options.movie, err);
  if (!movie) return false;
  MovieSink sink(*movie);
  PipelineOptions pipeline;
  pipeline.workers = options.workers;
  pipeline.progress = options.progress;
  // The token is optional; without one the pipeline keeps its default and cannot be stopped this
  // way.
  if (options.cancellation) pipeline.cancelled = &options.cancellation->Flag();
  if (!RunFramePipeline(frames, sink, pipeline, err)) return false;
  // A stop can arrive just as the pipeline finishes, so the flag is asked once more before the
  // movie is written out.
  if (options.cancellation && options.cancellation->IsCancelled()) {
    *err = "interrupted";
    return false;
  }
  // A stop that comes while the movie is flushed still keeps it out of place;
  // once it is renamed, the conversion has succeeded.
  return movie->Write(err, options.cancellation ? &options.cancellation->Flag() : nullptr);
}

// Opens the files one after another, so the time grows with the list. The counts and the first
// example of each kind are gathered in one pass, and the text is put together afterwards.
std::string OrientationNote(const PathList& paths, bool autoOrient) {
  std::uint32_t tagged = 0, damaged = 0;
  const std::string* firstTagged = nullptr;
  const std::string* firstDamaged = nullptr;
  int firstValue = 1;
  for (const std::string& path : paths) {
    const ExifOrientation orientation = ReadExifOrientationOfFile(path);
    // Damage is tested first and whatever autoOrient says, so a photo is counted under one heading
    // at most, and a damaged block is reported even when orientations are applied.
    if (orientation.damaged) {
      if (damaged++ == 0) firstDamaged = &path;
    } else if (orientation.value != 1 && !autoOrient) {
      // The old count is compared, so the path and value are those of the first such photo. The
      // pointer refers into `paths`, which outlives this call.
      if (tagged++ == 0) {
        firstTagged = &path;
        firstValue = orientation.value;
      }
    }
  }
  std::string note;
  if (tagged > 0)
    note = (tagged == 1 ? "1 photo carries an EXIF orientation that the frames do not follow: '"
                        : std::to_string(tagged) +
                              " photos carry an EXIF orientation that the frames do not follow; "
                              "the first, '") +
           BaseName(*firstTagged) + (tagged == 1 ? "' says: " : "', says: ") +
           OrientationText(firstValue) + "; --auto-orient applies it";
  // firstDamaged is set whenever the count is above zero. When both kinds occur, the two parts are
  // joined by "; " into one line.
  if (damaged > 0)
    note += (note.empty() ? "" : "; ") +
            (damaged == 1 ? "1 photo has a damaged EXIF block and is used as stored: '"
                          : std::to_string(damaged) +
                                " photos have a damaged EXIF block and are used as stored; the "
                                "first is '") +
            BaseName(*firstDamaged) + "'";
  return note;
}

std::string TransparencyNote(const FrameMatrix& frames, bool composited) {
  // Leaving on zero comes before the first transparent frame is asked for, as there is none to
  // name then.
  const std::uint32_t count = frames.TransparentFrames();
  if (count == 0 || composited) return {};
  const std::string first = "'" + BaseName(frames.FramePath(frames.FirstTransparentFrame())) + "'";
  return (count == 1 ? "1 image has transparent pixels, " + first + ", which keep"
                     : std::to_string(count) + " images have transparent pixels, the first " +
                           first + "; they keep") +
         " the colour stored under them; --background COLOR lays them on a colour";
}

bool ConvertToMovie(const PathList& paths, std::uint32_t rows, const std::string& outputPath,
                    const ConversionOptions& options, std::string* err) {
  // The caller must have checked the numbers, as ConvertDirectory does: zero rows would divide by
  // zero, and a remainder would be lost, 7 images in 2 rows giving 3 columns and leaving one image
  // out.
  const auto count = static_cast<std::uint32_t>(paths.size());
  const std::uint32_t columns = count / rows;
  const MovieSettings& s = options.settings;
  // Before the workers start, on this thread: the toolkit's decoders, should
  // a photo need them.
  LoadDecodersFor(paths);
  // The tags are read before the first frame is announced.
  const std::string orientation = OrientationNote(paths, s.autoOrient);
  if (!orientation.empty() && options.progress) options.progress->OnNote(orientation);
  // Kept in a variable because it is needed twice: as the source of the frames and, after they are
  // made, for the transparency note.
  const FrameMatrix frames = LoadFrames(paths, rows, columns, s);
  // The result is held back rather than returned at once, so the transparency note is told even
  // when the movie failed.
  const bool made = MakeMovie(frames, columns, rows, outputPath, options, err);
  const std::string transparency = TransparencyNote(frames, s.backgroundGiven);
  if (!transparency.empty() && options.progress) options.progress->OnNote(transparency);
  return made;
}

PathList ScanForConversion(const std::string& directory, const MovieSettings& settings,
                           const CancellationToken* cancellation, DirectoryProgress& progress) {
  WalkOptions walk;
  if (cancellation) walk.cancelled = &cancellation->Flag();
  // Captures `progress` by reference, which holds because the walk that calls this ends within
  // this function.
  walk.report = [&progress](const std::string& message) { progress.OnUnlistable(message); };
  const SuffixCase suffixCase = settings.anyCase ? SuffixCase::kAny : SuffixCase::kLower;
  std::vector<SkippedPhoto> skipped;
  PathList paths = ScanImageFiles(directory, walk, suffixCase, &skipped);
  // A cancelled walk reaches this point too; the note then covers just the files found up to the
  // stop.
  const std::string note = SkippedPhotosNote(skipped, suffixCase);
  if (!note.empty()) progress.OnNote(note);
  return paths;
}

// `options` is taken by value so that its progress can be replaced without touching the caller's.
// `err` stays as it was for NoImages, RowsNotDivisor and a stop during the walk, so the caller has
// to word those ends itself.
DirectoryConversion ConvertDirectory(const std::string& directory, std::uint32_t rows,
                                     const std::string& outputPath, ConversionOptions options,
                                     DirectoryProgress& progress, std::string* err) {
  // Reads the flag anew at each call; without a token the answer is false.
  const auto cancelled = [&options] {
    return options.cancellation && options.cancellation->IsCancelled();
  };
  const PathList paths =
      ScanForConversion(directory, options.settings, options.cancellation, progress);
  // Stopped during the walk, the list may be partial.
  if (cancelled()) return DirectoryConversion::Stopped;
  // Must come before the row check, which refuses a count of zero and would report RowsNotDivisor
  // instead.
  if (paths.empty()) return DirectoryConversion::NoImages;
  // The size is compared before it is narrowed: 4294967300 paths would become 4 in 32 bits and
  // could pass as a valid count.
  if (paths.size() > UINT32_MAX || !IsValidRowCount(rows, static_cast<std::uint32_t>(paths.size())))
    return DirectoryConversion::RowsNotDivisor;
  if (!CheckWidthAgainstImages(options.settings, paths, err))
    return DirectoryConversion::WidthTooLarge;
  options.progress = &progress;
  if (ConvertToMovie(paths, rows, outputPath, options, err)) return DirectoryConversion::Written;
  // ConvertToMovie returns false for a stop and for an error alike, so the flag decides. An error
  // that coincides with a stop is reported as Stopped.
  return cancelled() ? DirectoryConversion::Stopped : DirectoryConversion::Failed;
}

}  // namespace ovix
