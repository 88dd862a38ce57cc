#pragma once
// What happens to a decoded photo before it becomes a frame, beyond its
// size: turned and mirrored as its EXIF orientation says, and its
// transparent pixels laid on a colour or left with the colour stored under
// them. The orientation is read from the file's own bytes by a bounded
// parser: the EXIF block of a JPEG (APP1 "Exif"), the first directory of a
// TIFF file.

#include <array>
#include <cstdint>
#include <string>

#include "frames/frame_source.h"
#include "frames/rgb_image.h"

namespace ovix {

/// The orientation a file's EXIF tag gives, as the tag numbers it: 1 the
/// stored rows as they are, 2 to 8 the seven turns and mirrors.
struct ExifOrientation {
  int value = 1;
  /// An EXIF block (or a TIFF directory) that cannot be read: its tag, if
  /// any, is not known, and the photo is used as stored.
  bool damaged = false;
  /// Where the tag's value lies in the file, 0 when it has none.
  std::size_t valueOffset = 0;
  bool bigEndian = false;
};

/// The orientation of the file whose first `size` bytes are `data` (JPEG or
/// TIFF; any other format has none). Never reads outside the bytes, whatever
/// they hold: a block that points past them counts as damaged, but a TIFF
/// directory past them is not known from these bytes (`*needs` is then the
/// number of bytes from the start that would hold it, else 0).
ExifOrientation ReadExifOrientation(const std::uint8_t* data, std::size_t size,
                                    std::size_t* needs = nullptr);

/// The orientation of the file at `path`, reading only as far as its tag;
/// a file that cannot be read has none.
ExifOrientation ReadExifOrientationOfFile(const std::string& path);

/// What orientation `value` asks of a viewer: "rotate 90° clockwise".
std::string OrientationText(int value);

/// Whether orientation `value` swaps the picture's width and height.
inline bool SwapsSides(int value) { return value >= 5 && value <= 8; }

/// Turns and mirrors `image` (and its alpha) as orientation `value` says.
void OrientImage(RgbImage* image, int value);

/// Sets the orientation tag of TIFF `bytes` to 1, so that a decoder that
/// applies the tag (in part) gives the stored rows. Does nothing to any
/// other file.
void ClearTiffOrientation(Bytes* bytes, const ExifOrientation& orientation);

/// How each decoded photo is finished, and what was found on the way.
struct PictureFinish {
  /// The orientation to apply: 1 keeps the stored rows.
  int orientation = 1;
  /// Lay pixels that are not opaque on `background` (straight alpha, 8-bit
  /// sRGB, rounded); otherwise they keep the colour stored under them.
  bool composite = false;
  std::array<std::uint8_t, 3> background{};
  /// Set when the picture had a pixel whose alpha was below 255.
  bool transparent = false;
};

/// Finishes `image` as `finish` says: its alpha (if any) laid on the colour
/// or dropped, then the orientation applied. Records in `finish` whether any
/// pixel was transparent.
void FinishPicture(RgbImage* image, PictureFinish* finish);

}  // namespace ovix
