#pragma once
// Writing every view of an object movie as a file named by its place in the
// matrix, in row-major order: "row01-column07.jpg", with "state2-" before it
// when there are several view states and "-frame3" after it when a view has
// several frames (all counted from 0). Frames that views/ copies (plain
// 'jpeg') are copied byte for byte; all others are decoded and written as PNG.

#include <cstdint>
#include <optional>
#include <string>

#include "movie/movie_file.h"
#include "movie/object_description.h"

namespace ovix {

/// The file name of a view's frame in a movie of `movie`'s matrix, without the suffix.
std::string ViewFileName(const ObjectDescription& movie, std::uint32_t viewState, std::uint32_t row,
                         std::uint32_t column, std::uint32_t frame);

/// Writes the views of `movie`, read from `source`, into `directory`, which is
/// created when missing. Each file is written under a temporary name and
/// renamed over its own, so a link already there is replaced, never written
/// through. Views that show the same picture are names of one file (hard
/// links, a fresh copy after 65,000 names or where links fail). False with a
/// message naming the file and the reason when a frame cannot be read,
/// decoded or written, or when the files would take more than `byteLimit`
/// bytes (each at least a 4 KiB block; by default ExportByteLimit of the
/// movie's size); `written` counts the names written.
bool ExportFrames(const ByteSource& source, const ObjectDescription& movie,
                  const std::string& directory, std::size_t* written, std::string* err,
                  std::optional<std::uint64_t> byteLimit = std::nullopt);

}  // namespace ovix
