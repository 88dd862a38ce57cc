// Which sample each view shows: views' movie times through the image track's
// edit list into media time in the media's own time scale, then to the
// sample shown at that moment; and the broken maps that are read in the
// order of the samples instead.

#include "movie/view_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie/object_description.h"

namespace ovix::test {
namespace {

struct MapCase {
  const char* name;
  std::uint32_t movieTimeScale, mediaTimeScale;
  std::vector<EditEntry> edits;
  std::vector<std::uint32_t> durations;  // of the samples, in decode order
  std::vector<std::int32_t> offsets;     // their composition offsets, or none
  std::uint32_t columns, rows, viewDuration;
  std::uint64_t start;  // of the object sample, in movie time
  std::uint32_t framesPerView;
  ViewsBy by;
  std::vector<long long> samples;  // of every view's frames, in view order
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

ObjectDescription Movie(const MapCase& c) {
  ObjectDescription d;
  d.movieTimeScale = c.movieTimeScale;
  d.image.timeScale = c.mediaTimeScale;
  d.image.edits = c.edits;
  d.object.columns = c.columns;
  d.object.rows = c.rows;
  d.object.viewDuration = c.viewDuration;
  d.objectStartTime = c.start;
  std::vector<FrameSample> samples;
  std::uint64_t time = 0;
  for (std::size_t i = 0; i < c.durations.size(); ++i) {
    FrameSample s{1000 + 10 * i, 10, time, c.durations[i], true};
    if (!c.offsets.empty()) s.compositionOffset = c.offsets[i];
    samples.push_back(s);
    time += c.durations[i];
  }
  d.image.samples = SampleList(samples);
  return d;
}

class ViewTimes : public ::testing::TestWithParam<MapCase> {};

TEST_P(ViewTimes, EachViewShowsTheSampleAPlayerShowsAtItsTime) {
  const MapCase& c = GetParam();
  const ViewMap views(Movie(c));
  EXPECT_EQ(views.framesPerView(), c.framesPerView);
  EXPECT_EQ(views.by(), c.by);
  EXPECT_EQ(views.broken().has_value(), c.by == ViewsBy::kSampleOrder);
  std::vector<long long> shown;
  for (std::uint64_t j = 0; j < c.samples.size(); ++j)
    shown.push_back(views.Sample(views.PlaceOf(j)));
  EXPECT_EQ(shown, c.samples);
  const bool someUnshown = std::count(c.samples.begin(), c.samples.end(), -1) > 0;
  EXPECT_EQ(views.unshown().has_value(), someUnshown);
  EXPECT_EQ(views.Sample(0, c.rows, 0), -1) << "no row past the last";
}

constexpr std::uint32_t kRateOne = 0x10000;

INSTANTIATE_TEST_SUITE_P(
    Tracks, ViewTimes,
    ::testing::Values(
        MapCase{"OneTimeScale",
                600,
                600,
                {},
                {600, 600, 600, 600, 600, 600},
                {},
                3,
                2,
                600,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5}},
        // An H.264 track of FFmpeg's in a movie whose time scale is 8.
        MapCase{"MediaTimeScaleUnlikeTheMovies",
                8,
                16384,
                {{48, 0, kRateOne}},
                {16384, 16384, 16384, 16384, 16384, 16384},
                {},
                3,
                2,
                8,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5}},
        // 'NAVG' gives frameDuration in movie units (1000 a second) over a
        // track of 12288 a second.
        MapCase{"NavgInMovieUnits",
                1000,
                12288,
                {{6000, 0, kRateOne}},
                {12288, 12288, 12288, 12288, 12288, 12288},
                {},
                3,
                2,
                1000,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5}},
        // Every track starts after an empty edit of half a second: so does the object sample.
        MapCase{"EmptyFirstEdit",
                600,
                600,
                {{300, -1, kRateOne}, {3600, 0, kRateOne}},
                {600, 600, 600, 600, 600, 600},
                {},
                3,
                2,
                600,
                300,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5}},
        MapCase{"EmptyFirstEditBeforeTheViews",
                600,
                600,
                {{600, -1, kRateOne}, {3600, 0, kRateOne}},
                {600, 600, 600, 600, 600, 600},
                {},
                3,
                2,
                600,
                0,
                1,
                ViewsBy::kTime,
                {-1, 0, 1, 2, 3, 4}},
        // Two B-frames: decoded I P B B P B, shown I B B P B P; the edit
        // starts at the first frame shown, two frames into the media.
        MapCase{"BFramesThroughAnEditThatSkipsTheirDelay",
                1000,
                600,
                {{6000, 1200, kRateOne}},
                {600, 600, 600, 600, 600, 600},
                {1200, 2400, 600, 600, 1800, 600},
                3,
                2,
                1000,
                0,
                1,
                ViewsBy::kTime,
                {0, 2, 3, 1, 5, 4}},
        // No edit list, and every picture shown a frame after it is decoded:
        // the track starts with its first picture.
        MapCase{"NoEditListAndTheFirstPictureHeldBack",
                600,
                600,
                {},
                {600, 600, 600, 600, 600, 600},
                {600, 600, 600, 600, 600, 600},
                3,
                2,
                600,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5}},
        MapCase{"TwoFramesAViewInAnotherTimeScale",
                1000,
                600,
                {},
                {300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300},
                {},
                3,
                2,
                1000,
                0,
                2,
                ViewsBy::kTime,
                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        MapCase{"UnevenDurationsThatStillReachEveryFrame",
                600,
                600,
                {},
                {600, 500, 700, 600},
                {},
                4,
                1,
                600,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 2, 3}},
        // Fewer samples than views: nothing to take in order instead.
        MapCase{"UnevenDurationsOfTooFewSamples",
                600,
                600,
                {},
                {1, 2, 1, 2, 1, 2, 1},
                {},
                4,
                2,
                1,
                0,
                1,
                ViewsBy::kTime,
                {0, 1, 1, 2, 3, 3, 4, 5}},
        MapCase{"UnevenDurationsOverAViewDurationOfOne",
                600,
                600,
                {},
                {1, 2, 1, 2, 1, 2, 1, 2},
                {},
                4,
                2,
                1,
                0,
                1,
                ViewsBy::kSampleOrder,
                {0, 1, 2, 3, 4, 5, 6, 7}},
        // libquicktime's x264 track: media time scale 6, a first sample of
        // no duration, views one movie tick (1/600 s) apart.
        MapCase{"ViewsFarShorterThanTheirFrames",
                600,
                6,
                {{600, 0, kRateOne}},
                {0, 1, 1, 1, 1, 1},
                {0, 1, 1, 1, 1, 1},
                3,
                2,
                1,
                0,
                1,
                ViewsBy::kSampleOrder,
                {0, 1, 2, 3, 4, 5}}));

TEST(ViewMapOf, ABrokenMapNamesTheFirstTwoViewsOfOneSampleAndTheFirstSampleNoneShows) {
  MapCase c{"", 600, 600, {}, {1, 2, 1, 2, 1, 2, 1, 2}, {}, 4,
            2,  1,   0,   1,  ViewsBy::kSampleOrder,    {}};
  const ViewMap views(Movie(c));
  ASSERT_TRUE(views.broken());
  // Views start at 0, 1, 2, ...; samples at 0, 1, 3, 4, 6, 7, 9, 10.
  const ViewMap::Broken& b = *views.broken();
  EXPECT_EQ(b.first.row, 0u);
  EXPECT_EQ(b.first.column, 1u);
  EXPECT_EQ(b.second.row, 0u);
  EXPECT_EQ(b.second.column, 2u);
  EXPECT_EQ(b.sharedSample, 1u);
  EXPECT_EQ(b.unreachedSample, 6u);
}

TEST(ViewMapOf, TheObjectSampleStartsWhereItsTracksEditsShowIt) {
  const std::vector<EditEntry> emptyFirst = {{300, -1, kRateOne}, {3600, 0, kRateOne}};
  EXPECT_EQ(MovieTimeOf(0, emptyFirst, 600, 600), 300u);
  EXPECT_EQ(MovieTimeOf(0, {}, 600, 600), 0u);
  EXPECT_EQ(MovieTimeOf(1200, {}, 1200, 600), 600u) << "media time in the movie's scale";
  EXPECT_EQ(MovieTimeOf(600, {{1000, 600, kRateOne}}, 600, 1000), 0u);
}

}  // namespace
}  // namespace ovix::test
