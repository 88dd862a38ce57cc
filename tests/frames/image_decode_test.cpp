// Decoding the image files: by content, whatever the name says, each format
// back to the picture that was drawn; and failures with the decoder's reason.

#include "frames/image_decode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

struct FormatCase {
  const char* name;  // the file's name; its suffix need not match its content
  wxBitmapType type;
  double loss;       // mean difference per channel the format may cost
};

// The last three rows carry the suffix of another format, so decoding by name would pick the wrong
// decoder for them. A loss of 0 asks for the drawn pixels back exactly; only JPEG is given room.
const FormatCase kFormats[] = {
    {"a.png", wxBITMAP_TYPE_PNG, 0},
    {"a.bmp", wxBITMAP_TYPE_BMP, 0},
    {"a.tif", wxBITMAP_TYPE_TIFF, 0},
    {"a.tga", wxBITMAP_TYPE_TGA, 0},
    {"a.xpm", wxBITMAP_TYPE_XPM, 0},
    {"a.jpg", wxBITMAP_TYPE_JPEG, 6},
    {"jpeg-inside.png", wxBITMAP_TYPE_JPEG, 6},
    {"png-inside.jpg", wxBITMAP_TYPE_PNG, 0},
    {"bmp-inside.tif", wxBITMAP_TYPE_BMP, 0},
};

TEST(DecodeImageFile, EveryFormatByItsContent) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const wxImage drawn = DrawFrame(kWidth, kHeight, 5);
  for (const FormatCase& c : kFormats) {
    // The format comes from c.type alone: the file is written under a name without a suffix and
    // gets its possibly misleading one by the rename.
    WriteFrame(dir / "drawing", kWidth, kHeight, 5, c.type);
    ASSERT_EQ(rename((dir / "drawing").c_str(), (dir / c.name).c_str()), 0);
    wxImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImageFile(dir / c.name, &image, &reason)) << c.name << ": " << reason;
    ASSERT_TRUE(image.IsOk()) << c.name;
    EXPECT_LE(MeanDifference(image, drawn), c.loss) << c.name;
  }
}

TEST(DecodeImageFile, AnAlphaChannelIsNotInTheWay) {
  InitToolkitOnce();
  ScopedTempDir dir;
  wxImage drawn = DrawFrame(kWidth, kHeight, 9);
  drawn.InitAlpha();
  // Only the top row becomes fully transparent, while its colours stay in the RGB data.
  for (int x = 0; x < kWidth; ++x) drawn.SetAlpha(x, 0, 0);
  ASSERT_TRUE(drawn.SaveFile(wxString::FromUTF8(dir / "alpha.png"), wxBITMAP_TYPE_PNG));
  wxImage image;
  std::string reason;
  ASSERT_TRUE(DecodeImageFile(dir / "alpha.png", &image, &reason)) << reason;
  // Compared with a fresh drawing that has no alpha, so blending or blanking the transparent row
  // would show as a difference above 0.
  EXPECT_EQ(MeanDifference(image, DrawFrame(kWidth, kHeight, 9)), 0.0);
}

struct BrokenCase {
  const char* name;
  void (*make)(const std::string& path);
  // An empty string is found in every text, so for those rows only the check for a non-empty
  // reason counts.
  const char* reason;  // a part of the reason given
};

const BrokenCase kBroken[] = {
    {"missing.png", [](const std::string&) {}, "No such file or directory"},
    {"empty.png", [](const std::string& p) { WriteFile(p, ""); }, "empty"},
    {"directory.png", [](const std::string& p) { MakeDirs(p); }, "not a regular file"},
    {"text.png", [](const std::string& p) { WriteFile(p, "just some words, no picture"); }, ""},
    {"cut-short.png",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1);
       // The PNG signature (8 bytes) and the IHDR chunk (25) end at byte 33, so the cut leaves the
       // picture's size readable but not its pixels.
       WriteFile(p, ReadFile(p).substr(0, 60));
     },
     ""},
    {"jpeg-header-only.jpg",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1, wxBITMAP_TYPE_JPEG);
       // The start marker (2 bytes) and the JFIF segment (18) fill these 20 bytes, so no frame
       // header follows.
       WriteFile(p, ReadFile(p).substr(0, 20));
     },
     "ends before its frame header"},
    {"jpeg-cut-short.jpg",
     [](const std::string& p) {
       WriteFrame(p, kWidth, kHeight, 1, wxBITMAP_TYPE_JPEG);
       const std::string whole = ReadFile(p);
       WriteFile(p, whole.substr(0, whole.size() - 50));  // inside the scan
     },
     "Premature end"},
    {"fifo.png", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
};

TEST(DecodeImageFile, FailsWithTheDecodersReason) {
  InitToolkitOnce();
  ScopedTempDir dir;
  for (const BrokenCase& c : kBroken) {
    const std::string path = dir / c.name;
    c.make(path);
    wxImage image;
    std::string reason;
    // The fifo has no writer, so a plain blocking open for reading would hang here instead of
    // failing.
    EXPECT_FALSE(DecodeImageFile(path, &image, &reason)) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name << " fails without a reason";
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
}

}  // namespace
}  // namespace ovix::test
