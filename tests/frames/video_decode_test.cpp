// The frames of video tracks that FFmpeg wrote: samples in decode order,
// frames in presentation order, asked for in any order; and the samples and
// codes that broke the decoder.

#include "frames/video_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie/movie_file.h"
#include "movie/object_description.h"
#include "readers/object_fixtures.h"
#include "support/fixtures.h"
#include "support/picture_compare.h"
#include "views/view_frames.h"

namespace ovix::test {
namespace {

TEST(VideoDecoder, CodeBytesAbove0x7FAreNamedAndRefused) {
  // Each byte of the code is read unsigned: a char of 0x80 or more is negative.
  VideoFormat format{{'\xFF', '\x80', 'a', 'b'}, 16, 16, 24, {}, 0, {}};
  std::string err;
  EXPECT_EQ(VideoDecoder::Create(format, &err), nullptr);
  EXPECT_EQ(err, "libavcodec cannot decode the codec 0xFF806162");
}

TEST(VideoDecoder, AnEmptySampleIsRefused) {
  std::string err;
  const VideoFormat png{{'p', 'n', 'g', ' '}, 16, 16, 24, {}, 0, {}};
  const std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Create(png, &err);
  ASSERT_NE(decoder, nullptr) << err;
  EXPECT_FALSE(decoder->Send({}, true, 0, &err));
  EXPECT_EQ(err, "a frame of the codec 'png ' holds no bytes");
}

TEST(VideoDecoder, PixelsOfAColourTableThatWasNotGivenAreAnError) {
  OVIX_NEED_FFMPEG();
  ScopedTempDir dir;
  WriteFfmpegMovie(dir / "graphics.mov", 2, 32, 24, "-c:v smc");
  ObjectDescription movie;
  std::string err;
  ASSERT_TRUE(DescribeMovieFile(dir / "graphics.mov", &movie, &err)) << err;
  ASSERT_EQ(movie.image.palette.size(), 256u) << "the description's own table";
  const std::unique_ptr<MovieFile> file = MovieFile::Open(dir / "graphics.mov", &err);
  ASSERT_NE(file, nullptr) << err;
  for (bool withTable : {true, false}) {
    VideoFormat format = VideoFormatOf(movie.image);
    if (!withTable) format.palette.clear();
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Create(format, &err);
    ASSERT_NE(decoder, nullptr) << err;
    Bytes sample;
    const FrameSample s = movie.image.samples[0];
    ASSERT_TRUE(file->Read(s.offset, s.size, &sample, &err)) << err;
    ASSERT_TRUE(decoder->Send(sample, true, 0, &err)) << err;
    ASSERT_TRUE(decoder->SendEnd(&err)) << err;
    RgbImage picture;
    std::int64_t pts = 0;
    bool got = false;
    EXPECT_EQ(decoder->Receive(&picture, &pts, &got, &err), withTable) << err;
    if (withTable) {
      EXPECT_TRUE(got);
      EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint8_t v) {
        return v > 32;
      })) << "not black";
    } else {
      EXPECT_EQ(err,
                "the frames of the codec 'smc ' are indices into a colour table, and the sample "
                "description gives none");
    }
  }
}

struct BFrameCase {
  const char* name;
  const char* codecArgs;
  const char* codec;
};

void PrintTo(const BFrameCase& c, std::ostream* os) { *os << c.name; }

class TrackFramesOf : public ::testing::TestWithParam<BFrameCase> {};

TEST_P(TrackFramesOf, EveryViewIsItsSourceFrameInAnyOrder) {
  OVIX_NEED_FFMPEG();
  const BFrameCase& c = GetParam();
  ScopedTempDir dir;
  // 4 x 2 views, a key frame every 4 samples (MPEG-4 Part 2's second one is
  // shown after two B-frames that refer to the frame before it), two B-frames
  // between the others.
  WriteQtvr1Movie(Navg{4, 2}, 160, 120, dir / "movie.mov", c.codecArgs, "testsrc2");
  // testsrc2 draws each frame far from the others.
  const std::vector<RgbImage> source = FfmpegPictureFrames("testsrc2", 8, 160, 120);
  ASSERT_EQ(source.size(), 8u);

  std::string err;
  const std::unique_ptr<MovieFile> file = MovieFile::Open(dir / "movie.mov", &err);
  ASSERT_NE(file, nullptr) << err;
  ObjectDescription movie;
  ASSERT_TRUE(DescribeMovieFile(dir / "movie.mov", &movie, &err)) << err;
  const ImageTrackInfo& track = movie.image;
  ASSERT_EQ(std::string(track.codec.code, 4), c.codec);
  ASSERT_EQ(track.samples.size(), 8u);
  EXPECT_FALSE(track.codecConfig.empty()) << "the configuration is in the sample description";
  std::vector<TrackSample> order;
  std::vector<bool> keyFrames;
  bool reordered = false;
  for (const FrameSample& s : track.samples) {
    order.push_back({s.sync, static_cast<std::int64_t>(s.time) + s.compositionOffset});
    keyFrames.push_back(s.sync);
    reordered |= s.compositionOffset != track.samples[0].compositionOffset;
  }
  EXPECT_EQ(keyFrames, (std::vector<bool>{true, false, false, false, true, false, false, false}));
  EXPECT_TRUE(reordered) << "B-frames are shown in another order than they are stored";

  std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Create(VideoFormatOf(track), &err);
  ASSERT_NE(decoder, nullptr) << err;
  TrackFrames frames(
      std::move(decoder), order, [&](std::uint32_t i, Bytes* bytes, std::string* why) {
        return file->Read(track.samples[i].offset, track.samples[i].size, bytes, why);
      });
  // Each view's sample, by its time; then its picture, in view order (one
  // pass, drained at the end), then backwards, again, across key frames and
  // after the end.
  std::vector<std::uint32_t> sampleOf;
  for (std::uint32_t view = 0; view < 8; ++view) {
    const long long sample = movie.views.Sample(0, view / 4, view % 4);
    ASSERT_GE(sample, 0) << "view " << view;
    sampleOf.push_back(static_cast<std::uint32_t>(sample));
  }
  EXPECT_NE(sampleOf, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}))
      << "the samples are stored in decode order";
  for (std::uint32_t view : {0, 1, 2, 3, 4, 5, 6, 7, 6, 1, 1, 7, 0, 4, 3, 5, 2}) {
    RgbImage shown;
    ASSERT_TRUE(frames.Frame(sampleOf[view], &shown, &err)) << "view " << view << ": " << err;
    // Within the codec's loss of its own source frame, and nearer it than any other.
    const double own = Psnr(shown, source[view]);
    EXPECT_GE(own, 35.0) << "view " << view;
    for (std::uint32_t other = 0; other < source.size(); ++other) {
      if (other == view) continue;
      EXPECT_GT(own, Psnr(shown, source[other]) + 10) << "view " << view << " against " << other;
    }
  }
  RgbImage none;
  EXPECT_FALSE(frames.Frame(8, &none, &err));
  EXPECT_EQ(err, "no frame 9 in a track of 8");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, TrackFramesOf,
    ::testing::Values(BFrameCase{"H264", "-c:v libx264 -bf 2 -g 4 -sc_threshold 0 -pix_fmt yuv420p",
                                 "avc1"},
                      BFrameCase{"Mpeg4Part2", "-c:v mpeg4 -bf 2 -g 4 -q:v 2", "mp4v"}));

}  // namespace
}  // namespace ovix::test
