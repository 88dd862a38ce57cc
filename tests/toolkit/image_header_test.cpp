// The size check that runs before any decoder: the declared size of files the
// toolkit writes is read back exactly and passes, sides beyond 65535 are
// refused, and a small file declaring a huge picture (a decompression bomb) is
// refused, as is a picture too large for memory, whatever its coding.

#include "frames/image_header.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>

#include "frames/image_decode.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "support/jpeg_fixtures.h"
#include "support/stderr_capture.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

std::string Check(const std::string& file) {
  std::string reason;
  const Bytes d = AsBytes(file);
  return CheckDeclaredSize(d.data(), d.size(), &reason) ? "" : reason;
}

const Format kSeven[] = {Format::kPng,  Format::kGif, Format::kBmp, Format::kTga,
                         Format::kTiff, Format::kXpm, Format::kJpeg};

TEST(ImageHeader, ReadsWhatTheToolkitWritesAndLetsItPass) {
  InitToolkitOnce();
  struct Case {
    wxBitmapType type;
    const char* suffix;
  };
  const Case cases[] = {{wxBITMAP_TYPE_PNG, ".png"},  {wxBITMAP_TYPE_BMP, ".bmp"},
                        {wxBITMAP_TYPE_GIF, ".gif"},  {wxBITMAP_TYPE_TIFF, ".tif"},
                        {wxBITMAP_TYPE_TGA, ".tga"},  {wxBITMAP_TYPE_XPM, ".xpm"},
                        {wxBITMAP_TYPE_JPEG, ".jpg"}, {wxBITMAP_TYPE_PNM, ".pnm"},
                        {wxBITMAP_TYPE_PCX, ".pcx"},  {wxBITMAP_TYPE_ICO, ".ico"}};
  ScopedTempDir dir;
  for (const Case& c : cases) {
    // A drawn frame, and a blank one that compresses as well as pictures can.
    for (const bool blank : {false, true}) {
      SCOPED_TRACE(std::string(c.suffix) + (blank ? " blank" : " drawn"));
      const int w = c.type == wxBITMAP_TYPE_ICO ? 48 : blank ? 1500 : 123;
      const int h = c.type == wxBITMAP_TYPE_ICO ? 32 : blank ? 1200 : 45;
      wxImage image = blank ? wxImage(w, h) : DrawnImage(w, h, 3);
      if (blank) image.Clear(0xFF);
      const std::string path = dir / (std::string("f") + c.suffix);
      if (c.type == wxBITMAP_TYPE_GIF) {
        WriteFile(path, EncodeGif(image));
      } else if (!image.SaveFile(wxString::FromUTF8(path), c.type)) {
        ADD_FAILURE() << "the toolkit cannot write " << c.suffix;
        continue;
      }
      const Bytes d = AsBytes(ReadFile(path));
      DeclaredSize declared;
      ASSERT_TRUE(ReadDeclaredSize(d.data(), d.size(), &declared));
      EXPECT_EQ(declared.width, static_cast<std::uint64_t>(w));
      EXPECT_EQ(declared.height, static_cast<std::uint64_t>(h));
      EXPECT_EQ(Check(ReadFile(path)), "");
    }
  }
}

TEST(ImageHeader, FilesFromAnotherEncoderPass) {
  // The checks must take what other programs write, the best-compressed
  // pictures (large and blank) included: FFmpeg's image encoders, with GIF
  // animated, since every image of a GIF is walked.
  if (!Exists(FFMPEG_PROGRAM)) GTEST_SKIP() << "ffmpeg is not installed";
  InitToolkitOnce();
  ScopedTempDir dir;
  for (const char* suffix : {".gif", ".png", ".bmp", ".tif", ".tga", ".jpg", ".ppm", ".pcx"}) {
    for (const char* source : {"testsrc=size=320x240:rate=1", "color=c=white:size=3000x2000:rate=1",
                               "mandelbrot=size=200x150:rate=1"}) {
      SCOPED_TRACE(std::string(suffix) + " of " + source);
      const std::string file = dir / (std::string("picture") + suffix);
      const bool gif = std::string(suffix) == ".gif";
      const RunResult made =
          ovix::test::Run({FFMPEG_PROGRAM, "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                           "-frames:v", gif ? "3" : "1", "-update", gif ? "0" : "1", file});
      ASSERT_EQ(made.status, 0) << made.err;
      EXPECT_EQ(Check(ReadFile(file)), "");
      RgbImage image;
      std::string reason;
      EXPECT_TRUE(DecodeImageFile(file, &image, &reason)) << reason;
    }
  }
}

TEST(ImageHeader, HonestHeadersPass) {
  // Exactly the data an uncompressed 10 x 10 picture needs, or a little more.
  EXPECT_EQ(Check(DeclaringFile(Format::kBmp, 10, 10, 32 * 10)), "");
  EXPECT_EQ(Check(DeclaringFile(Format::kTga, 10, 10, 300)), "");
  EXPECT_EQ(Check(DeclaringFile(Format::kTiff, 10, 10, 100)), "");
  EXPECT_EQ(Check(DeclaringFile(Format::kXpm, 10, 10, 100)), "");
  // Coded formats: a picture within reach of its compression.
  EXPECT_EQ(Check(DeclaringFile(Format::kPng, 1000, 1000, 4000)), "");
  InitToolkitOnce();
  EXPECT_EQ(Check(EncodeGif(wxImage(300, 200))), "");
  EXPECT_EQ(Check(DeclaringFile(Format::kJpeg, 1000, 1000, 4000)), "");
}

TEST(ImageHeader, RefusesSidesBeyondTheMovieLimit) {
  // The formats whose fields can hold more than 16 bits.
  for (const Format f : {Format::kPng, Format::kBmp, Format::kTiff, Format::kXpm}) {
    SCOPED_TRACE(Suffix(f));
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{65536, 1},
                               {1, 70000},
                               {0x7FFFFFFF, 0x7FFFFFFF}}) {
      const std::string reason = Check(DeclaringFile(f, w, h, 64));
      EXPECT_NE(reason.find("declares " + std::to_string(w) + " x " + std::to_string(h)),
                std::string::npos)
          << reason;
      EXPECT_NE(reason.find("at most 65535 pixels"), std::string::npos) << reason;
    }
  }
}

TEST(ImageHeader, RefusesSmallFilesDeclaringHugePictures) {
  for (const Format f : kSeven) {
    SCOPED_TRACE(Suffix(f));
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{60000, 60000},
                               {65535, 65535},
                               {65535, 100},
                               {20000, 20000}}) {
      const std::string reason = Check(DeclaringFile(f, w, h, 1000));
      EXPECT_NE(reason.find("declares " + std::to_string(w) + " x " + std::to_string(h)),
                std::string::npos)
          << reason;
      EXPECT_NE(reason.find("decompression bomb"), std::string::npos) << reason;
    }
  }
}

std::string CheckWithin(const std::string& file, std::uint64_t memoryLimit) {
  std::string reason;
  const Bytes d = AsBytes(file);
  return CheckDeclaredSize(d.data(), d.size(), memoryLimit, &reason) ? "" : reason;
}

// DeclaringFile's JPEG with another frame header type in place of SOF0.
std::string JpegDeclaring(std::uint8_t frame, std::uint32_t w, std::uint32_t h, std::size_t data) {
  std::string file = DeclaringFile(Format::kJpeg, w, h, data);
  file[3] = static_cast<char>(frame);
  return file;
}

TEST(ImageHeader, BoundsArithmeticAndProgressiveJpegByMemoryAlone) {
  // Their data have no least size per block, so a few bytes may code a
  // large blank picture: only memory bounds them. 3000 x 3000 takes 35 MiB.
  constexpr std::uint64_t kLimit = 1ull << 30;
  struct Case {
    const char* what;
    std::uint8_t frame;
    std::uint32_t side;
    const char* reason;  // "" when it passes
  };
  const Case cases[] = {
      {"arithmetic 3000", 0xC9, 3000, ""},
      {"progressive 3000", 0xC2, 3000, ""},
      {"progressive arithmetic 3000", 0xCA, 3000, ""},
      {"arithmetic 65535", 0xC9, 65535, "16384 MiB once decoded, more than the 1024 MiB"},
      {"progressive 20000", 0xC2, 20000, "1526 MiB once decoded"},
      // Sequential Huffman coding spends a bit on every block at least.
      {"baseline 3000", 0xC0, 3000, "more than its 1023 bytes of image data can hold"},
      {"extended sequential 3000", 0xC1, 3000, "bytes of image data can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reason = CheckWithin(JpegDeclaring(c.frame, c.side, c.side, 1000), kLimit);
    if (*c.reason == '\0') {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_NE(reason.find("decompression bomb"), std::string::npos) << reason;
    }
  }
  // The real file: 3000 x 3000 arithmetic-coded in a few hundred bytes.
  InitToolkitOnce();
  EXPECT_EQ(CheckWithin(BlankArithmeticJpeg(3000, 3000), kLimit), "");
}

TEST(ImageHeader, BoundsEveryFormatByMemory) {
  // 1000 x 1000 takes 3.8 MiB at 4 bytes a pixel; the data could hold it.
  for (const Format f : kSeven) {
    SCOPED_TRACE(Suffix(f));
    const std::string file = DeclaringFile(f, 1000, 1000, 3000000);
    // (DeclaringFile's GIF data draw no pixel: damage, found after the size.)
    if (f != Format::kGif) {
      EXPECT_EQ(CheckWithin(file, 4ull << 20), "");
    }
    const std::string reason = CheckWithin(file, 3ull << 20);
    EXPECT_NE(reason.find("declares 1000 x 1000 pixels, 4 MiB once decoded, more than the 3 MiB"),
              std::string::npos)
        << reason;
  }
  // The machine's own bound: a share of its memory.
  EXPECT_GE(DecodeMemoryLimit(), 64ull << 20);
}

TEST(ImageHeader, ReadsTheJpegFrameHeaderThatLibjpegReads) {
  // Between markers libjpeg skips stray bytes (with a warning), fill bytes,
  // stuffed zeros and markers without a length; each file here is one the
  // toolkit reads, and the size read is the size it decodes.
  InitToolkitOnce();
  const std::string good = JpegFixture(DrawFrame(123, 45, 1), JpegFlavour::kBaseline);
  ASSERT_EQ(good.substr(2, 2), "\xFF\xE0");  // APP0 after SOI, 18 bytes long
  const std::pair<const char*, std::string> inserts[] = {
      {"stray bytes", "\x12\x34"},
      {"fill bytes", "\xFF\xFF\xFF"},
      {"a restart marker", "\xFF\xD0"},
      {"a stuffed zero among stray bytes", std::string("\x01\xFF\x00\x02", 4)},
  };
  for (const auto& [what, insert] : inserts) {
    SCOPED_TRACE(what);
    std::string file = good;
    file.insert(20, insert);
    DeclaredSize declared;
    const Bytes d = AsBytes(file);
    ASSERT_TRUE(ReadDeclaredSize(d.data(), d.size(), &declared));
    EXPECT_EQ(declared.width, 123u);
    EXPECT_EQ(declared.height, 45u);
    EXPECT_EQ(Check(file), "");
    wxImage theirs;
    wxMemoryInputStream stream(file.data(), file.size());
    StderrCapture warnings;  // the toolkit's handler prints libjpeg's
    ASSERT_TRUE(theirs.LoadFile(stream, wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(theirs.GetWidth(), 123);
    EXPECT_EQ(theirs.GetHeight(), 45);
  }
}

}  // namespace
}  // namespace ovix::test
