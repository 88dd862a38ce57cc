#pragma once
// The page of the preview pane: the frame matrix as an HTML table, one table
// row per matrix row, row 0 on top, each cell the picture of the image that
// fills that cell once the flips are applied.

#include <cstdint>
#include <string>

namespace ovix {

/// The page shown while Rows does not divide the number of images.
extern const char kInvalidRowCountPage[];

/// The location of the picture of image `index` of thumbnail set `set`, as
/// the pane asks for it: "thumbnail:SET/INDEX". It holds no file name, so
/// every name shows its own image, and the pane's file system finds nothing
/// in it to rewrite (it would fold "x/../" in a path).
std::string ThumbnailUrl(std::uint64_t set, std::uint32_t index);

/// The set and index of a location that ThumbnailUrl made; false for any other.
bool ParseThumbnailUrl(const std::string& url, std::uint64_t* set, std::uint32_t* index);

/// The preview of `imageCount` images (in scan order) as a matrix of `rows`
/// rows: a table of 100 x 100 pictures from thumbnail set `set`, or
/// kInvalidRowCountPage when `rows` does not divide `imageCount`. Empty when
/// there are no images.
std::string PreviewPage(std::uint32_t imageCount, std::uint32_t rows, bool flipPan, bool flipTilt,
                        std::uint64_t set);

}  // namespace ovix
