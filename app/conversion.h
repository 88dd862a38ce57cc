#pragma once
// One conversion, as both the console run and the dialog's Make QTVR do it:
// the frame matrix of the scanned images, the movie built from it, and the
// movie written to its output path.

#include <cstdint>
#include <functional>
#include <string>

#include "collect/dir_walk.h"
#include "movie/object_movie.h"

namespace ovix {

/// "output.mov" inside `directory`, joined as typed ("dir/" gives "dir//output.mov").
std::string OutputPathFor(const std::string& directory);

/// Whether `rows` divides `count` exactly.
bool IsValidRowCount(std::uint32_t rows, std::uint32_t count);

/// Converts `paths` (rows dividing their number) into the movie at
/// `outputPath`. False with a message that names the file and the reason; an
/// existing file at `outputPath` is then left as it was. `framesLoaded`, when
/// given, is called once every frame has been decoded and encoded, before the
/// file is written.
bool ConvertToMovie(const PathList& paths, std::uint32_t rows, bool flipPan, bool flipTilt,
                    const std::string& outputPath, const MovieOptions& options, std::string* err,
                    const std::function<void()>& framesLoaded = {});

}  // namespace ovix
