// Photos as cameras and editors leave them: the EXIF orientation, read from
// JPEG and TIFF files and applied with auto-orient (and left alone without),
// damaged EXIF blocks that are never an error, and transparent pixels kept
// as stored or laid on a colour -- each frame as the frame matrix decodes it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/load_frames.h"
#include "frames/picture_finish.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

// The picture a photo viewer shows for `stored` tagged `value`, made with the
// toolkit's own turns and mirrors.
wxImage Upright(const wxImage& stored, int value) {
  switch (value) {
    case 2:
      return stored.Mirror(true);
    case 3:
      return stored.Rotate180();
    case 4:
      return stored.Mirror(false);
    case 5:
      return stored.Mirror(true).Rotate90(false);
    case 6:
      return stored.Rotate90(true);
    case 7:
      return stored.Mirror(true).Rotate90(true);
    case 8:
      return stored.Rotate90(false);
    default:
      return stored;
  }
}

// A TIFF file of `image`, as the toolkit writes it, tagged `value`.
std::string TaggedTiff(const wxImage& image, int value) {
  std::string tiff = SavedBytes(image, wxBITMAP_TYPE_TIFF);
  const ExifOrientation tag =
      ReadExifOrientation(reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size());
  EXPECT_NE(tag.valueOffset, 0u) << "the toolkit's TIFF has no orientation tag to set";
  tiff.replace(tag.valueOffset, 2, TiffU16(static_cast<unsigned>(value), tag.bigEndian));
  return tiff;
}

// `image` as a JPEG file at quality 98, close enough to compare pixels.
std::string FineJpeg(wxImage image) {
  image.SetOption(wxIMAGE_OPTION_QUALITY, 98);
  return SavedBytes(image, wxBITMAP_TYPE_JPEG);
}

RgbImage DecodeAs(const std::string& path, const MovieSettings& settings) {
  const FrameMatrix frames({path}, settings);
  RgbImage image;
  std::string reason;
  EXPECT_TRUE(frames.DecodeFrame(0, &image, &reason)) << reason;
  return image;
}

MovieSettings AutoOrient(unsigned width = 0) {
  MovieSettings settings;
  settings.autoOrient = true;
  settings.width = width;
  return settings;
}

TEST(PhotoOrientation, EveryTagTurnsTheFrameAsAPhotoViewerShowsIt) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const wxImage stored = DrawnImage(40, 24, 3);
  const std::string jpeg = FineJpeg(stored);
  // The JPEG's pixels as decoded, which a turn moves without changing them.
  WriteFile(dir / "plain.jpg", jpeg);
  const wxImage decoded = ToWxImage(DecodeAs(dir / "plain.jpg", MovieSettings()));
  for (int value = 1; value <= 8; ++value) {
    SCOPED_TRACE("orientation " + std::to_string(value));
    const wxImage upright = Upright(stored, value);
    if (value != 1 && upright.GetWidth() == 40) {
      ASSERT_GT(MeanDifference(upright, stored), 10) << "the fixture cannot tell the turn";
    }
    const std::string jpegPath = dir / ("v" + std::to_string(value) + ".jpg");
    WriteFile(jpegPath,
              WithExif(jpeg, ExifOrientationBlock(static_cast<unsigned>(value), value % 2)));
    const std::string tiffPath = dir / ("v" + std::to_string(value) + ".tif");
    WriteFile(tiffPath, TaggedTiff(stored, value));

    EXPECT_EQ(MeanDifference(DecodeAs(jpegPath, AutoOrient()), Upright(decoded, value)), 0);
    EXPECT_EQ(MeanDifference(DecodeAs(tiffPath, AutoOrient()), upright), 0)
        << "a TIFF is turned from its stored rows";
    // Without auto-orient a JPEG keeps its stored rows.
    EXPECT_EQ(MeanDifference(DecodeAs(jpegPath, MovieSettings()), decoded), 0);
    // The width is the upright picture's; the height follows its shape.
    const RgbImage narrow = DecodeAs(jpegPath, AutoOrient(16));
    EXPECT_EQ(narrow.width, 16);
    EXPECT_EQ(narrow.height, upright.GetHeight() == 40 ? 26 : 10);
    wxImage small = upright;
    small.Rescale(narrow.width, narrow.height, wxIMAGE_QUALITY_BOX_AVERAGE);
    EXPECT_LT(MeanDifference(narrow, small), 10);
  }
}

TEST(PhotoOrientation, DamagedBlocksAreKnownAndNeverRefused) {
  const std::string good = ExifOrientationBlock(6);
  struct Case {
    const char* label;
    std::string tiff;
    int value;
    bool damaged;
  };
  std::string pastTheBlock = good;
  pastTheBlock.replace(4, 4, TiffU32(4000, false));  // the directory lies past the block
  std::string tooManyEntries = good;
  tooManyEntries.replace(8, 2, TiffU16(40, false));
  const Case cases[] = {
      {"good, little-endian", good, 6, false},
      {"good, big-endian", ExifOrientationBlock(8, true), 8, false},
      {"upright", ExifOrientationBlock(1), 1, false},
      {"no directory", pastTheBlock, 1, true},
      {"entries past the block", tooManyEntries, 1, true},
      {"not TIFF", "XX" + good.substr(2), 1, true},
      {"a tag of type LONG", ExifOrientationBlock(6, false, 4), 1, true},
      {"value 0", ExifOrientationBlock(0), 1, true},
      {"value 9", ExifOrientationBlock(9), 1, true},
      {"cut short", good.substr(0, 12), 1, true},
  };
  InitToolkitOnce();
  ScopedTempDir dir;
  const wxImage stored = DrawnImage(40, 24, 5);
  const std::string jpeg = FineJpeg(stored);
  WriteFile(dir / "plain.jpg", jpeg);
  const wxImage decoded = ToWxImage(DecodeAs(dir / "plain.jpg", MovieSettings()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = WithExif(jpeg, c.tiff);
    WriteFile(dir / "photo.jpg", file);
    const ExifOrientation read = ReadExifOrientationOfFile(dir / "photo.jpg");
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.damaged, c.damaged);
    const RgbImage frame = DecodeAs(dir / "photo.jpg", AutoOrient());
    EXPECT_EQ(MeanDifference(frame, Upright(decoded, c.value)), 0);
  }
  // An EXIF segment that runs past the end of the file.
  const std::string whole = WithExif(jpeg, good);
  WriteFile(dir / "cut.jpg", whole.substr(0, 20));
  EXPECT_TRUE(ReadExifOrientationOfFile(dir / "cut.jpg").damaged);
  // A JPEG without EXIF, and files of other formats, have no orientation.
  WriteFile(dir / "plain.png", SavedBytes(stored, wxBITMAP_TYPE_PNG));
  for (const char* name : {"plain.jpg", "plain.png"}) {
    const ExifOrientation none = ReadExifOrientationOfFile(dir / name);
    EXPECT_EQ(none.value, 1) << name;
    EXPECT_FALSE(none.damaged) << name;
  }
}

TEST(PhotoOrientation, TheNoteCountsTheTaggedAndTheDamaged) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const std::string jpeg = FineJpeg(DrawnImage(40, 24, 5));
  WriteFile(dir / "a.jpg", jpeg);
  WriteFile(dir / "b.jpg", WithExif(jpeg, ExifOrientationBlock(6)));
  WriteFile(dir / "c.jpg", WithExif(jpeg, ExifOrientationBlock(3)));
  WriteFile(dir / "d.jpg", WithExif(jpeg, ExifOrientationBlock(9)));
  const PathList all = {dir / "a.jpg", dir / "b.jpg", dir / "c.jpg", dir / "d.jpg"};
  EXPECT_EQ(OrientationNote(all, false),
            "2 photos carry an EXIF orientation that the frames do not follow; the first, "
            "'b.jpg', says: rotate 90° clockwise; --auto-orient applies it; 1 photo has a "
            "damaged EXIF block and is used as stored: 'd.jpg'");
  EXPECT_EQ(OrientationNote(all, true),
            "1 photo has a damaged EXIF block and is used as stored: 'd.jpg'");
  EXPECT_EQ(OrientationNote({dir / "c.jpg"}, false),
            "1 photo carries an EXIF orientation that the frames do not follow: 'c.jpg' says: "
            "rotate 180°; --auto-orient applies it");
  EXPECT_EQ(OrientationNote({dir / "a.jpg"}, false), "");
}

// A pixel that is not opaque keeps the colour stored under it, or is laid on
// the background: straight alpha, rounded.
TEST(PhotoTransparency, AlphaIsKeptAsStoredOrLaidOnTheBackground) {
  InitToolkitOnce();
  ScopedTempDir dir;
  wxImage rgba(3, 1);
  rgba.InitAlpha();
  const unsigned char colours[3][4] = {{10, 20, 30, 0}, {200, 100, 50, 128}, {255, 0, 0, 255}};
  for (int x = 0; x < 3; ++x) {
    rgba.SetRGB(x, 0, colours[x][0], colours[x][1], colours[x][2]);
    rgba.SetAlpha(x, 0, colours[x][3]);
  }
  WriteFile(dir / "cut-out.png", SavedBytes(rgba, wxBITMAP_TYPE_PNG));
  WriteFile(dir / "opaque.png", SavedBytes(DrawnImage(3, 1, 1), wxBITMAP_TYPE_PNG));

  const FrameMatrix kept({dir / "cut-out.png", dir / "opaque.png"}, MovieSettings());
  RgbImage frame;
  std::string reason;
  ASSERT_TRUE(kept.DecodeFrame(0, &frame, &reason)) << reason;
  EXPECT_EQ(frame.pixels, (std::vector<std::uint8_t>{10, 20, 30, 200, 100, 50, 255, 0, 0}));
  EXPECT_TRUE(frame.alpha.empty()) << "the alpha reached the encoder";
  ASSERT_TRUE(kept.DecodeFrame(1, &frame, &reason)) << reason;
  EXPECT_EQ(kept.TransparentFrames(), 1u);
  EXPECT_EQ(kept.FirstTransparentFrame(), 0u);

  struct Case {
    const char* colour;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      // 200 * 128 / 255 + 255 * 127 / 255 = 227.9, 177.7, 152.6
      {"white", {255, 255, 255, 227, 177, 152, 255, 0, 0}},
      {"#fff", {255, 255, 255, 227, 177, 152, 255, 0, 0}},
      {"black", {0, 0, 0, 100, 50, 25, 255, 0, 0}},
      // 200 * 128 / 255 + 16 * 127 / 255, and so on
      {"#102030", {16, 32, 48, 108, 66, 49, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    MovieSettings settings;
    ASSERT_EQ(FindSetting("background")->apply(c.colour, &settings), "") << c.colour;
    const FrameMatrix laid({dir / "cut-out.png"}, settings);
    ASSERT_TRUE(laid.DecodeFrame(0, &frame, &reason)) << reason;
    EXPECT_EQ(frame.pixels, c.pixels) << c.colour;
    // Scaled, the pixels are laid on the colour before they are averaged.
    settings.width = 16;
    const FrameMatrix wide({dir / "cut-out.png"}, settings);
    ASSERT_TRUE(wide.DecodeFrame(0, &frame, &reason)) << reason;
    EXPECT_EQ(std::vector<std::uint8_t>(frame.pixels.begin(), frame.pixels.begin() + 3),
              std::vector<std::uint8_t>(c.pixels.begin(), c.pixels.begin() + 3))
        << c.colour;
  }
}

// A GIF's transparent colour arrives as the toolkit's mask: its pixels are
// alpha 0, laid on the background like any other.
TEST(PhotoTransparency, AGifsTransparentColourIsLaidOnTheBackground) {
  InitToolkitOnce();
  ScopedTempDir dir;
  RgbImage picture(4, 1, {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0});
  std::string gif = EncodeGif(picture);
  // A graphic control extension before the image, naming colour 0 (black,
  // the cube's first) transparent. The image follows the 781 bytes of the
  // header, the screen descriptor and the 256 colours.
  ASSERT_EQ(gif[781], '\x2C');
  gif.insert(781, std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
  WriteFile(dir / "cut-out.gif", gif);
  MovieSettings settings;
  ASSERT_EQ(FindSetting("background")->apply("white", &settings), "");
  const FrameMatrix frames({dir / "cut-out.gif"}, settings);
  RgbImage frame;
  std::string reason;
  ASSERT_TRUE(frames.DecodeFrame(0, &frame, &reason)) << reason;
  EXPECT_EQ(frame.pixels,
            (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255, 0}));
  EXPECT_EQ(frames.TransparentFrames(), 1u);
}

}  // namespace
}  // namespace ovix::test
