// The codec table against the one FFmpeg's mov reader consults: its
// QuickTime video tags, then its RIFF ones, in libavformat itself. Built
// where libavformat's development files are installed.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <set>
#include <string>

#include "frames/codec_tags.h"

namespace ovix::test {
namespace {

AVCodecID Libavformat(std::uint32_t tag) {
  const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(),
                                      nullptr};
  return av_codec_get_id(tables, tag);
}

std::string Name(std::uint32_t tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(tag >> (8 * i) & 0xFF);
    s += c >= 32 && c < 127 ? std::string(1, c) : "\\x" + std::to_string(c & 0xFF);
  }
  return "'" + s + "'";
}

// The tag with its letters in the other case, one letter at a time and all.
std::set<std::uint32_t> CaseVariants(std::uint32_t tag) {
  std::set<std::uint32_t> out;
  std::uint32_t all = tag;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t c = tag >> (8 * i) & 0xFF;
    std::uint32_t other = c;
    if (c >= 'a' && c <= 'z') other = c - 32;
    if (c >= 'A' && c <= 'Z') other = c + 32;
    if (other == c) continue;
    out.insert((tag & ~(0xFFu << (8 * i))) | other << (8 * i));
    all = (all & ~(0xFFu << (8 * i))) | other << (8 * i);
  }
  out.insert(all);
  return out;
}

TEST(CodecTable, EveryCodeAndItsOtherCasesNameTheCodecLibavformatNames) {
  const std::vector<VideoCodecTag> table = VideoCodecTable();
  ASSERT_GT(table.size(), 300u);
  for (const VideoCodecTag& t : table) {
    EXPECT_EQ(VideoCodecOfTag(t.tag), Libavformat(t.tag)) << Name(t.tag);
    for (std::uint32_t variant : CaseVariants(t.tag))
      EXPECT_EQ(VideoCodecOfTag(variant), Libavformat(variant)) << Name(variant);
  }
}

TEST(CodecTable, EveryVideoCodecLibavformatTagsIsInTheTable) {
  // libavformat tells the first tag of each codec in each of its tables.
  const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(),
                                      avformat_get_riff_video_tags()};
  std::set<std::uint32_t> ours;
  for (const VideoCodecTag& t : VideoCodecTable()) ours.insert(t.tag);
  int tagged = 0;
  for (const AVCodecDescriptor* d = avcodec_descriptor_next(nullptr); d;
       d = avcodec_descriptor_next(d)) {
    for (const AVCodecTag* table : tables) {
      const AVCodecTag* one[] = {table, nullptr};
      unsigned int tag = 0;
      if (!av_codec_get_tag2(one, d->id, &tag)) continue;
      ++tagged;
      EXPECT_TRUE(ours.count(tag)) << Name(tag) << " of " << d->name;
      EXPECT_EQ(VideoCodecOfTag(tag), Libavformat(tag)) << Name(tag) << " of " << d->name;
    }
  }
  EXPECT_GT(tagged, 100);
}

TEST(CodecTable, CodesOfNoCodecNameNone) {
  for (std::uint32_t tag : {0x21212121u, 0x7A7A7A7Au, 0xFFFFFFFFu})
    EXPECT_EQ(VideoCodecOfTag(tag), Libavformat(tag)) << Name(tag);
  EXPECT_EQ(VideoCodecOfTag(MKTAG('z', 'z', 'z', 'z')), AV_CODEC_ID_NONE);
}

}  // namespace
}  // namespace ovix::test
