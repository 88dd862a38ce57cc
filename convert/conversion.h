#pragma once
// One conversion, as both the console run and the dialog's Make QTVR do it:
// the frame matrix of the scanned images, each frame decoded, encoded and
// written straight into the movie, and the finished movie put in place.

#include <cstdint>
#include <string>

#include "collect/dir_walk.h"
#include "convert/movie_settings.h"
#include "frames/frame_source.h"
#include "movie/object_movie.h"
#include "program/cancellation.h"

namespace ovix {

/// "output.mov" inside `directory`, joined as typed ("dir/" gives "dir//output.mov").
std::string OutputPathFor(const std::string& directory);
/// The movie of `directory`: the settings' output, or else OutputPathFor(directory).
std::string OutputPathFor(const std::string& directory, const MovieSettings& settings);

/// Whether `rows` divides `count` exactly.
bool IsValidRowCount(std::uint32_t rows, std::uint32_t count);

/// Whether the settings' width is at most the images': the first image's
/// header gives theirs. False with the message (CheckWidth's) otherwise.
bool CheckWidthAgainstImages(const MovieSettings& settings, const PathList& paths,
                             std::string* err);

struct ConversionOptions {
  /// What the movie says and how its frames are made.
  MovieSettings settings;
  MovieOptions movie;
  /// Threads that decode and encode frames; 0 means one per usable core.
  unsigned workers = 0;
  FrameProgress* progress = nullptr;
  /// Stops the conversion between two frames, as "interrupted".
  const CancellationToken* cancellation = nullptr;
};

/// Writes the movie of `columns` x `rows` frames of `frames` (row 0 first) to
/// `outputPath`, with the object node of `options.settings`: every frame
/// decoded, encoded and put into the file in frame order, and the finished
/// file put in place. Settings that do not hold together for `rows`
/// (CheckSettings) make nothing. False with a message that names
/// the file and the reason, leaving an existing file at `outputPath` as it was.
bool MakeMovie(const FrameSource& frames, std::uint32_t columns, std::uint32_t rows,
               const std::string& outputPath, const ConversionOptions& options, std::string* err);

/// What the conversion of a directory tells as it goes: each directory under
/// it that cannot be listed, which is passed over, the notes about the
/// photos, and each frame.
class DirectoryProgress : public FrameProgress {
 public:
  /// "Can not enumerate files in directory 'PATH'".
  virtual void OnUnlistable(const std::string& message) = 0;
};

/// The supported images under `directory` as `settings` collects them (in
/// walk order), telling `progress` of each directory that cannot be listed
/// and, once the walk is done, of the photos it passed over.
PathList ScanForConversion(const std::string& directory, const MovieSettings& settings,
                           const CancellationToken* cancellation, DirectoryProgress& progress);

/// How the conversion of a directory ended.
enum class DirectoryConversion {
  Written,
  Stopped,         // by the cancellation
  NoImages,        // no supported image under the directory
  RowsNotDivisor,  // the rows do not divide the number of images
  WidthTooLarge,   // the settings' width is above the first image's, said in the message
  Failed,          // with a message naming the file and the reason
};

/// Converts the supported images under `directory`, in walk order, into the
/// movie at `outputPath`, in `rows` rows; `progress` takes the place of the
/// options' own. On every end but Written, nothing of the new movie is left
/// and an existing file at `outputPath` is as it was.
DirectoryConversion ConvertDirectory(const std::string& directory, std::uint32_t rows,
                                     const std::string& outputPath, ConversionOptions options,
                                     DirectoryProgress& progress, std::string* err);

/// The line about the EXIF orientations of `paths` (read from each file's
/// head): how many carry one the frames do not follow (without
/// `autoOrient`), the first and what it says, and how many have a damaged
/// EXIF block; "" when there is nothing to say.
std::string OrientationNote(const PathList& paths, bool autoOrient);

/// Converts `paths` (rows dividing their number) into the movie at
/// `outputPath`, with the frames made and ordered as `options.settings` says
/// (quality, width, flips, orientation, background), telling the options'
/// progress the notes about the photos: the orientation note before the
/// first frame, the transparency note once the frames are done. False with a
/// message that names the file and the reason; an
/// existing file at `outputPath` is then left as it was, and nothing of the
/// new movie is left behind.
bool ConvertToMovie(const PathList& paths, std::uint32_t rows, const std::string& outputPath,
                    const ConversionOptions& options, std::string* err);

}  // namespace ovix
