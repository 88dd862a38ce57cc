#pragma once
// The page of the preview pane: the frame matrix as an HTML table, one table
// row per matrix row, row 0 on top, each cell the image file that fills that
// cell once the flips are applied.

#include <cstdint>
#include <string>

#include "collect/dir_walk.h"

namespace ovix {

/// The page shown while Rows does not divide the number of images.
extern const char kInvalidRowCountPage[];

/// `path` as a URL the HTML pane opens for any file name: "file:" (with "//"
/// before an absolute path) and the path's bytes, every byte outside
/// A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string FileUrl(const std::string& path);

/// Lets the HTML pane open the URLs of FileUrl byte for byte, whatever the
/// name holds (the toolkit's own handler takes names as UTF-8 text only).
/// Registering twice is harmless.
void RegisterFileUrlHandler();

/// `text` with & < > " replaced by their HTML entities.
std::string EscapeHtml(const std::string& text);

/// The preview of `paths` as a matrix of `rows` rows: a table of 100 x 100
/// images, or kInvalidRowCountPage when `rows` does not divide the number of
/// paths. Empty when there are no paths.
std::string PreviewPage(const PathList& paths, std::uint32_t rows, bool flipPan, bool flipTilt);

}  // namespace ovix
