#pragma once

#include <cstdint>
#include <string>

#include "frames/decode_budget.h"
#include "frames/frame_source.h"
#include "frames/picture_finish.h"
#include "frames/rgb_image.h"

namespace ovix {

/// What a message adds to the reason why the image at `path` cannot be used:
/// for a Macintosh companion file ("._NAME", left beside each file that a Mac
/// copies to a disk of another system), " (a Macintosh resource file; such
/// '._' files can be deleted)"; for every other name "".
std::string UnusableImageHint(const std::string& path);

/// Reads the file at `path` without ever waiting on it: a FIFO or a device
/// named like an image is refused ("not a regular file"), as is an empty
/// file. A file of up to kHeaderSearchBytes is read whole; of a larger one,
/// those first bytes, which must pass CheckDeclaredBounds, then only as much
/// more as FileBytesNeeded says its picture can need (all of an honest file).
/// False with the system's reason or the header's.
bool ReadImageFile(const std::string& path, Bytes* bytes, std::string* reason);

/// A decoder of the image formats other than JPEG (PNG, GIF, TIFF, BMP, TGA,
/// XPM, ...), given a whole file that passed the header checks: the picture,
/// or false with the decoder's own words as the reason. It must be safe to
/// call from several threads at once.
using OtherFormatDecoder = bool (*)(Bytes bytes, RgbImage* image, std::string* reason);

/// Makes `decoder` the one DecodeImageBytes hands every file but a JPEG or a
/// PNG to (the toolkit's handlers, in the programs: see
/// frames/decoder_modules.h). Called before any decoding that needs it;
/// without it such files are refused as a format this program cannot read,
/// or with the reason SetOtherFormatsUnavailable gave.
void SetOtherFormatDecoder(OtherFormatDecoder decoder);
/// True once SetOtherFormatDecoder installed a decoder.
bool HasOtherFormatDecoder();
/// The reason each file of another format is refused with, while no decoder
/// is installed. Called on the thread that starts the workers, before it
/// starts them.
void SetOtherFormatsUnavailable(std::string reason);

/// Decodes `bytes`, a whole image file, after the header checks of
/// image_header.h, choosing the decoder by content, not by any name: JPEG
/// through libjpeg-turbo, PNG through libpng (frames/png_decode.h), every
/// other format through the decoder that
/// SetOtherFormatDecoder installed. JPEG files are read as the toolkit reads them (grey, RGB,
/// YCbCr, CMYK and YCCK as Adobe writes them; baseline, progressive and
/// arithmetic coding; stray bytes between markers), except that data ending
/// before the picture is whole is refused. False with the decoder's own
/// message as the reason.
bool DecodeImageBytes(Bytes bytes, RgbImage* image, std::string* reason);

/// As DecodeImageBytes, but a JPEG is decoded at the smallest scale of n/8
/// (n = 1 ... 8) whose picture is still at least `minWidth` x `minHeight`,
/// or at full size when none is; libjpeg scales while it decodes, which is
/// much faster than decoding the whole picture and shrinking it. Other
/// formats are decoded at full size. With a `claim`, the decode waits after
/// the header checks until the claim admits DecodeBytesNeeded of it and the
/// file's own bytes. The
/// picture is finished as `finish` says (turned, its alpha laid on a colour;
/// without one, its alpha is dropped), and the least size is the finished
/// picture's.
bool DecodeImageBytesAtLeast(Bytes bytes, unsigned minWidth, unsigned minHeight, RgbImage* image,
                             std::string* reason, DecodeClaim* claim = nullptr,
                             PictureFinish* finish = nullptr);

/// The most memory that DecodeImageBytesAtLeast(bytes, minWidth, minHeight)
/// holds, from the size the header declares: for a JPEG the picture at the
/// scale libjpeg will decode at and the coefficients a progressive one keeps;
/// for the other formats, which the toolkit decodes whole, its rows and its
/// picture. 0 when the header declares no size the program knows.
std::uint64_t DecodeBytesNeeded(const Bytes& bytes, unsigned minWidth, unsigned minHeight);

/// The scale a JPEG picture was decoded at: its full size, and N of 1/N.
/// Each side of the decoded picture is the full side / N rounded up, so its
/// last column and row may stand for fewer than N of the full picture's.
struct JpegScale {
  unsigned fullWidth = 0, fullHeight = 0;
  unsigned denominator = 1;
};

/// Decodes JPEG `bytes` after the same checks and with the same decoder as
/// DecodeImageBytes, at the smallest scale 1/8, 1/4, 1/2 or 1 whose picture
/// is still at least `minWidth` x `minHeight`, or at full size when none is,
/// and sets `*scale` (unless null) to the scale. False with the reason, "not JPEG data" for bytes
/// of any other format.
bool DecodeJpegAtLeast(const Bytes& bytes, unsigned minWidth, unsigned minHeight, RgbImage* image,
                       JpegScale* scale, std::string* reason);

/// Reads the file at `path` with ReadImageFile and decodes it with
/// DecodeImageBytes, once `claim` (unless null) admits the decode.
bool DecodeImageFile(const std::string& path, RgbImage* image, std::string* reason,
                     DecodeClaim* claim = nullptr);

}  // namespace ovix
