#pragma once
// The picture size an image file declares in its header, checked before any
// decoder allocates memory for it: a few bytes can declare billions of
// pixels (a decompression bomb), and a damaged header can declare anything.
//
// Two bounds hold. The decoded picture must fit in a quarter of physical
// memory, whatever the format. And where a coding spends a least number of
// bits on each pixel or block (deflate, LZW, run lengths, sequential Huffman
// JPEG), the file's data must be able to hold the picture it declares; a
// file that fails this is damaged or a bomb, and no decoder is given it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovix {

struct DeclaredSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  /// What the decoder keeps beside the picture, whatever scale it decodes
  /// at: a progressive JPEG's every coefficient, until its last scan.
  std::uint64_t workingBytes = 0;
  /// Only the pixels of the largest picture; some formats hold several.
  std::uint64_t pixels() const { return width * height; }
};

/// Reads the size that `data` (a whole file) declares, for PNG, GIF, BMP, ICO
/// and CUR, TIFF (first directory), XPM, JPEG (frame header), PNM, PCX, IFF
/// and, when nothing else matches, TGA. False when the format is none of
/// these or its header is cut short.
bool ReadDeclaredSize(const std::uint8_t* data, std::size_t size, DeclaredSize* declared);

/// A decoded picture is held as RGB, with an alpha byte where the file has one.
constexpr std::uint64_t kDecodedBytesPerPixel = 4;

/// The most memory one decoded picture may take: a quarter of the machine's
/// physical memory (1 GiB where that cannot be learned).
std::uint64_t DecodeMemoryLimit();

/// False, with the reason, when the header of `data` declares
///  - no picture;
///  - a side of more than 65535 pixels (more than a movie frame can have);
///  - a picture that would take more than `memoryLimit` bytes decoded, at
///    4 bytes a pixel (RGB and alpha as the toolkit holds them);
///  - more pixels than the file's data could encode even at the format's
///    best compression. Arithmetic-coded and progressive JPEG can code a
///    blank picture of any size in a few hundred bytes, so only the memory
///    bound holds for them (the JPEG decoder works within it too);
///  - or a field the decoders are known not to check (a GIF LZW code size
///    over 8).
/// Files whose format it does not know pass: their decoder judges them.
bool CheckDeclaredSize(const std::uint8_t* data, std::size_t size, std::uint64_t memoryLimit,
                       std::string* reason);
/// CheckDeclaredSize with the memory limit of DecodeMemoryLimit().
bool CheckDeclaredSize(const std::uint8_t* data, std::size_t size, std::string* reason);

/// Files up to this size are read whole; of a larger one, this much is read
/// first, for its header to say how much more its picture can need.
constexpr std::uint64_t kHeaderSearchBytes = std::uint64_t{16} << 20;

/// The most bytes of a file that its decoder can need, from its first bytes
/// `header`: room for its header and metadata, and the most that any coding
/// of the format spends on the pixels it declares. kHeaderSearchBytes when
/// they declare no picture of a format the checks know.
std::uint64_t FileBytesNeeded(const std::uint8_t* header, std::size_t size);

/// The checks of CheckDeclaredSize that need only the first bytes of a file
/// (the format, the sides, the memory), for a file too large to read before
/// its header is judged.
bool CheckDeclaredBounds(const std::uint8_t* header, std::size_t size, std::string* reason);

/// Rewrites `bytes` (a whole file that passed CheckDeclaredSize) into an
/// equivalent form the toolkit's decoders read without undefined behaviour:
/// an XPM file gets blanks after its magic comment (see the source).
void PrepareForToolkitDecoder(std::vector<std::uint8_t>* bytes);

}  // namespace ovix
