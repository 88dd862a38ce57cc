// From the object's fields to what the viewer is told: the start view, the
// steps, wrapping, reversing, zoom and auto-rotation, and the movies refused.

#include "web/viewer_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/written_movie.h"

namespace ovix {
namespace {

// An object movie of `columns` x `rows` views, one sample of one time unit
// each, in a track of time scale `timeScale`.
ObjectDescription Movie(std::uint32_t columns, std::uint32_t rows, std::uint32_t samples = 0,
                        std::uint32_t timeScale = 600) {
  ObjectDescription d;
  d.kind = MovieKind::Qtvr2Object;
  d.object.columns = columns;
  d.object.rows = rows;
  d.object.viewDuration = 1;
  d.object.minPan = 0;
  d.object.maxPan = 360;
  // Tilt falls as the row number grows: with 5 rows they stand at 90, 45, 0, -45 and -90.
  d.object.minTilt = 90;
  d.object.maxTilt = -90;
  d.object.controlSettings = control::kWrapPan;
  d.hasImageTrack = true;
  d.image.codec = FourCC("jpeg");
  d.image.width = 64;
  d.image.height = 48;
  d.image.timeScale = timeScale;
  std::vector<FrameSample> list;
  // A `samples` of 0 stands for one sample a view; a test that needs more or fewer frames than
  // views gives the number itself.
  for (std::uint32_t i = 0; i < (samples ? samples : columns * rows); ++i) {
    // Sample i starts at time i and lasts one unit. With a view duration of 1 that makes view n
    // show sample n.
    list.push_back({1000u + i * 100u, 100, i, 1, true});
  }
  d.image.samples = SampleList(list);
  return d;
}

// The image track of `movie` with `change` made to its samples.
void ChangeSamples(ObjectDescription* movie,
                   const std::function<void(std::vector<FrameSample>&)>& change) {
  // The samples are copied out and put back as a new list, so `change` may alter their number as
  // well as their fields.
  std::vector<FrameSample> list(movie->image.samples.begin(), movie->image.samples.end());
  change(list);
  movie->image.samples = SampleList(list);
}

// A refused movie fails the test through EXPECT_TRUE but still returns, since gtest's ASSERT
// macros need a function that returns void. The checks that follow then run on whatever `s` holds.
ViewerSettings Settings(const ObjectDescription& movie, bool autoplay = false) {
  ViewerSettings s;
  std::string err;
  EXPECT_TRUE(SettingsFor(test::WithViews(movie), autoplay, &s, &err)) << err;
  return s;
}

TEST(ViewerSettings, StartViewIsNearestDefaultPanAndTilt) {
  struct Case {
    float minPan, maxPan, defaultPan;
    std::uint32_t control;
    float minTilt, maxTilt, defaultTilt;
    std::uint32_t column, row;
    const char* label;
  };
  // With wrapping, 12 columns stand 30 degrees apart, so pan 350 is 10 from column 0 and 20 from
  // column 11. On an arc the last column stands at maxPan, so the 180 degrees are split into 11
  // steps of about 16.4: from -90, pan 5 is 95 / 16.4 = 5.8 steps along, nearest column 6. The 5
  // rows are 45 degrees apart, so tilt -50 is nearest -45, row 3.
  const Case cases[] = {
      {0, 360, 0, control::kWrapPan, 90, -90, 0, 0, 2,
       "ovix-like: pan 0, tilt 0 is the middle row"},
      {0, 360, 100, control::kWrapPan, 90, -90, 90, 3, 0, "100 degrees is nearest column 3 (90)"},
      {0, 360, 350, control::kWrapPan, 90, -90, -90, 0, 4,
       "350 is nearer 0 than 330 round the turn"},
      {0, 360, -20, control::kWrapPan, 90, -90, -50, 11, 3, "-20 is 340, nearest column 11 (330)"},
      {0, 180, 180, 0, 90, -90, 40, 11, 1, "an arc: the last column is at its end"},
      {-90, 90, 5, 0, -90, 90, 45, 6, 3, "an arc from -90; tilt rising with the rows"},
  };
  for (const Case& c : cases) {
    ObjectDescription movie = Movie(12, 5);
    movie.object.minPan = c.minPan;
    movie.object.maxPan = c.maxPan;
    movie.object.defaultPan = c.defaultPan;
    movie.object.controlSettings = c.control;
    movie.object.minTilt = c.minTilt;
    movie.object.maxTilt = c.maxTilt;
    movie.object.defaultTilt = c.defaultTilt;
    const ViewerSettings s = Settings(movie);
    EXPECT_EQ(s.startColumn, c.column) << c.label;
    EXPECT_EQ(s.startRow, c.row) << c.label;
  }
}

TEST(ViewerSettings, StepsAndControlBits) {
  ObjectDescription movie = Movie(24, 3);
  // Three rows have two steps between them, as the first stands at minTilt and the last at
  // maxTilt.
  movie.object.minTilt = 180;
  movie.object.maxTilt = -180;
  movie.object.mouseMotionScale = 270;
  // Bit 2, which allows zoom, is clear in this value, hence the false canZoom below.
  movie.object.controlSettings = 0x19;  // ovix's: wrap pan, reverse both
  ViewerSettings s = Settings(movie);
  EXPECT_DOUBLE_EQ(s.panStep, 15);    // a full turn over 24 columns
  EXPECT_DOUBLE_EQ(s.tiltStep, 180);  // 360 degrees over 2 steps
  EXPECT_DOUBLE_EQ(s.dragDegrees, 270);
  EXPECT_TRUE(s.wrapPan);
  EXPECT_FALSE(s.wrapTilt);
  EXPECT_TRUE(s.reverseH);
  EXPECT_TRUE(s.reverseV);
  EXPECT_FALSE(s.swap);
  EXPECT_FALSE(s.canZoom);

  movie.object.controlSettings = control::kWrapTilt | control::kSwapHVControl;
  // Without the wrap bit the last column stands at maxPan, so 24 columns have 23 steps: 230 / 23 =
  // 10. Dividing by the number of columns is right only when the step after the last column leads
  // back to the first.
  movie.object.maxPan = 230;  // an arc of 10 degrees a column
  movie.object.mouseMotionScale = 0;
  s = Settings(movie);
  EXPECT_DOUBLE_EQ(s.panStep, 10);
  EXPECT_DOUBLE_EQ(s.dragDegrees, 180);  // the format's default for an unusable scale
  EXPECT_FALSE(s.wrapPan);
  EXPECT_TRUE(s.wrapTilt);
  EXPECT_FALSE(s.reverseH);
  EXPECT_TRUE(s.swap);
}

TEST(ViewerSettings, ZoomOnlyWhenAllowedAndBetweenTheLimits) {
  struct Case {
    std::uint32_t control;
    float minFov, fov, defaultFov;
    bool canZoom;
    double start;
    const char* label;
  };
  // Zoom needs the control bit and a closest field of view that is above 0 and below the widest.
  // The start is then the default, held to the widest when it is 120 against 90, or the widest
  // when the default is 0.
  const Case cases[] = {
      {control::kCanZoom, 20, 90, 60, true, 60, "default inside the limits"},
      {control::kCanZoom, 20, 90, 0, true, 90, "no default: the widest"},
      {control::kCanZoom, 20, 90, 120, true, 90, "a default past the limits"},
      {0, 20, 90, 60, false, 0, "bit 2 clear"},
      {control::kCanZoom, 90, 90, 90, false, 0, "no room to zoom"},
      {control::kCanZoom, 0, 90, 90, false, 0, "a closest field of view of 0"},
  };
  for (const Case& c : cases) {
    ObjectDescription movie = Movie(4, 1);
    movie.object.controlSettings = c.control;
    movie.object.minFieldOfView = c.minFov;
    movie.object.fieldOfView = c.fov;
    movie.object.defaultFieldOfView = c.defaultFov;
    const ViewerSettings s = Settings(movie);
    EXPECT_EQ(s.canZoom, c.canZoom) << c.label;
    // Where zoom is off the start is expected to be 0, even when the movie gives a default of 60.
    EXPECT_DOUBLE_EQ(s.startFieldOfView, c.start) << c.label;
  }
}

TEST(ViewerSettings, AutoRotationAtViewRate) {
  struct Case {
    std::uint32_t animation;
    bool option;
    float viewRate;
    std::uint32_t viewDuration, timeScale;
    bool autoplay;
    double perSecond;
    const char* label;
  };
  // The rate is timeScale / viewDuration x viewRate: 600 / 300 = 2 views a second, and -4 at a
  // view rate of -2. Views of one unit would give 600 a second, a turn of 12 columns in 0.02 s, so
  // the rate is held to 12 columns in kShortestTurnSeconds. It is worked out even when autoplay is
  // off.
  const Case cases[] = {
      {animation::kAnimateViews, false, 1, 300, 600, true, 2, "a view lasts half a second"},
      {animation::kAnimateViews, false, -2, 300, 600, true, -4, "twice as fast, backwards"},
      {0, true, 1, 150, 600, true, 4, "--autoplay on a movie that does not ask for it"},
      {0, false, 1, 150, 600, false, 4, "not asked for"},
      {animation::kAnimateViews, false, 1, 1, 600, true, 12 / kShortestTurnSeconds,
       "views of 1/600 s: a turn still takes the shortest time"},
      {animation::kAnimateViews, false, 0, 300, 600, true, 2, "a rate of 0 plays at normal speed"},
  };
  for (const Case& c : cases) {
    ObjectDescription movie = Movie(12, 1, 0, c.timeScale);
    // The samples must be spread out along with the view duration. Left at one unit each, all 12
    // would fall within the first view of 150 or 300 units, and the later views would have no
    // frame of their own.
    ChangeSamples(&movie, [&](std::vector<FrameSample>& samples) {
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].time = i * c.viewDuration;
        samples[i].duration = c.viewDuration;
      }
    });
    movie.object.viewDuration = c.viewDuration;
    movie.object.viewRate = c.viewRate;
    movie.object.animationSettings = c.animation;
    // The movie's animation bit and the option are alternatives: either one alone turns autoplay
    // on.
    const ViewerSettings s = Settings(movie, c.option);
    EXPECT_EQ(s.autoplay, c.autoplay) << c.label;
    EXPECT_DOUBLE_EQ(s.viewsPerSecond, c.perSecond) << c.label;
  }
}

TEST(ViewerSettings, FramesOfEveryViewState) {
  ObjectDescription movie = Movie(3, 2, 12);  // two whole view states
  movie.object.viewStateCount = 3;            // the third has no frames
  movie.object.defaultViewState = 2;
  movie.object.mouseDownViewState = 1;
  const ViewerSettings s = Settings(movie);
  // Twelve samples over 3 x 2 views fill two states, and that number wins over the three the movie
  // claims.
  EXPECT_EQ(s.viewStates, 2u);
  // The movie counts its view states from 1 and the viewer from 0, so 2 becomes 1 here and 1
  // becomes 0 below.
  EXPECT_EQ(s.defaultState, 1u);
  EXPECT_EQ(s.mouseDownState, 0u);
  const std::vector<std::uint32_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(s.frames, all);

  // Animated views: two frames a view; the first frame of each is shown.
  movie = Movie(3, 1, 6);
  ChangeSamples(&movie, [](std::vector<FrameSample>& samples) {
    for (std::size_t i = 0; i < 6; ++i) samples[i].time = i;
  });
  // View n now begins at time 2n, and the samples that start there are 0, 2 and 4.
  movie.object.viewDuration = 2;
  EXPECT_EQ(Settings(movie).frames, (std::vector<std::uint32_t>{0, 2, 4}));
}

TEST(ViewerSettings, RefusesWhatIsNoObjectMovie) {
  struct Case {
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*spoil)(ObjectDescription*);
    const char* reason;
  };
  // Each case spoils one thing in a 4 x 2 movie that is otherwise accepted, so the reason can come
  // only from that change.
  const Case cases[] = {
      {[](ObjectDescription* d) { d->kind = MovieKind::PlainQuickTime; },
       "it is not a QuickTime VR object movie but a QuickTime movie without QTVR"},
      {[](ObjectDescription* d) { d->kind = MovieKind::NotQuickTime; },
       "it is not a QuickTime file"},
      {[](ObjectDescription* d) { d->hasImageTrack = false; },
       "its object has no image track with frames"},
      {[](ObjectDescription* d) { d->object.rows = 0; },
       "its object has 4 columns and 0 rows of views"},
      {[](ObjectDescription* d) {
         // One frame short of the 8 that 4 x 2 views need.
         ChangeSamples(d, [](std::vector<FrameSample>& samples) { samples.resize(7); });
       },
       "its image track holds 7 frames, too few for 4 x 2 views"},
      {[](ObjectDescription* d) { d->image.width = 0; }, "its image track gives no frame size"},
  };
  for (const Case& c : cases) {
    ObjectDescription movie = Movie(4, 2);
    c.spoil(&movie);
    ViewerSettings s;
    std::string err;
    // SettingsFor is called directly because the Settings helper expects success.
    EXPECT_FALSE(SettingsFor(test::WithViews(movie), false, &s, &err)) << c.reason;
    EXPECT_EQ(err, c.reason);
  }
}

TEST(ViewerSettings, Json) {
  // No wrap bit is set, so the two columns are one step apart and panStep is the whole 360. The
  // single row gives the whole tilt range, 180.
  ObjectDescription movie = Movie(2, 1);
  movie.object.controlSettings = control::kCanZoom | control::kReverseHControl;
  movie.object.minFieldOfView = 10;
  movie.object.fieldOfView = 40;
  movie.object.defaultFieldOfView = 40;
  ViewerSettings settings = Settings(movie);
  settings.title = "A </script> \"pot\"";
  settings.sizes = {{64, 48, "ovix-0123456789ab/64/"}, {32, 24, "ovix-0123456789ab/32/"}};
  // The text is compared whole, so a new field or a changed order has to be made here too.
  // dragReverseH equals reverseH because no drag direction was chosen. The rate of 0.666666667 is
  // the shortest turn at work again: 2 columns in 3 seconds. Frames are named by sample number,
  // padded to four digits.
  EXPECT_EQ(
      SettingsJson(settings),
      "{\"format\":1,\"title\":\"A \\u003c/script\\u003e "
      "\\\"pot\\\"\",\"width\":64,\"height\":48,\"columns\":2,\"rows\":1,\"viewStates\":1,"
      "\"defaultState\":0,\"mouseDownState\":0,\"start\":{\"column\":0,\"row\":0},"
      "\"wrapPan\":false,\"wrapTilt\":false,\"reverseH\":true,\"reverseV\":false,"
      "\"swap\":false,\"dragReverseH\":true,\"panStep\":360,\"tiltStep\":180,\"dragDegrees\":180,"
      "\"zoom\":{\"min\":10,\"max\":40,\"start\":40},\"autoplay\":false,"
      "\"palindrome\":false,\"viewsPerSecond\":0.666666667,"
      "\"sizes\":[{\"width\":64,\"height\":48,\"path\":\"ovix-0123456789ab/64/\"},"
      "{\"width\":32,\"height\":24,\"path\":\"ovix-0123456789ab/32/\"}],"
      "\"frames\":[\"0000.jpg\",\"0001.jpg\"]}");
}

TEST(ViewerSettings, TheCommandLineTurnsTheDragAndSetsTheStartOfAnyMovie) {
  // The drag's pan: from the pictures when they say, else the movie's bit;
  // --reverse-drag turns it round, --drag-as-movie keeps the movie's bit.
  // The keys' directions (reverseH, reverseV) stay the movie's throughout.
  const struct {
    const char* label;
    std::uint32_t control;  // the movie's
    // 1 when they move right, -1 when they move left, 0 when they do not say. Right gives a drag
    // that is not reversed, left a reversed one.
    int shift;              // what the pictures show
    bool reverseDrag, dragAsMovie;
    // `pictures` is the expected return value, true when the pictures and not the movie's bit
    // decided. --reverse-drag is applied last, to either source, and does not change it.
    bool pictures, dragReverseH;
  } cases[] = {
      {"pictures right, movie reversed", control::kReverseHControl, 1, false, false, true, false},
      {"pictures left, movie not reversed", 0, -1, false, false, true, true},
      {"pictures unclear: the movie's bit", control::kReverseHControl, 0, false, false, false,
       true},
      {"--reverse-drag from the pictures", control::kReverseHControl, 1, true, false, true, true},
      {"--reverse-drag from the movie's bit", 0, 0, true, false, false, true},
      {"--drag-as-movie", control::kReverseHControl, 1, false, true, false, true},
      {"--drag-as-movie --reverse-drag", control::kReverseHControl, 1, true, true, false, false},
      {"swapped controls keep the movie's bits",
       control::kReverseHControl | control::kSwapHVControl, 1, false, false, false, true},
  };
  for (const auto& c : cases) {
    ObjectDescription movie = Movie(12, 5);
    // The vertical bit is set in each case so that the check of reverseV below would notice if
    // choosing the pan's direction touched it.
    movie.object.controlSettings = c.control | control::kReverseVControl;
    ViewerSettings s = Settings(movie);
    ViewerOverrides overrides;
    overrides.reverseDrag = c.reverseDrag;
    overrides.dragAsMovie = c.dragAsMovie;
    EXPECT_EQ(ChooseDragDirection(c.shift, overrides, &s), c.pictures) << c.label;
    EXPECT_EQ(s.dragReverseH, c.dragReverseH) << c.label;
    EXPECT_EQ(s.reverseH, (c.control & control::kReverseHControl) != 0) << c.label;
    EXPECT_TRUE(s.reverseV) << c.label;
  }

  ObjectDescription movie = Movie(12, 5);
  ViewerSettings s = Settings(movie);
  ViewerOverrides overrides;
  std::string err;
  // Column 11 and row 4 are the last of 12 x 5, so the start sample is 4 x 12 + 11 = 59, the last
  // of 60.
  ASSERT_TRUE(ReadStartView("11,4", &overrides, &err)) << err;
  ASSERT_TRUE(ApplyOverrides(overrides, &s, &err)) << err;
  EXPECT_EQ(s.startColumn, 11u);
  EXPECT_EQ(s.startRow, 4u);
  EXPECT_EQ(StartSample(s), 4u * 12u + 11u);

  // Each is one past the end in one direction. Reading succeeds, as ReadStartView does not know
  // the movie; ApplyOverrides compares the numbers with its columns and rows.
  for (const char* outside : {"12,0", "0,5"}) {
    ViewerSettings t = Settings(movie);
    ViewerOverrides o;
    ASSERT_TRUE(ReadStartView(outside, &o, &err)) << err;
    EXPECT_FALSE(ApplyOverrides(o, &t, &err)) << outside;
    EXPECT_EQ(err, "--start " + std::string(outside) +
                       ": the movie has 12 columns and 5 rows, counted from 0");
  }
  // The last one is well formed but larger than 32 bits can hold (4294967295), and has to be
  // refused instead of wrapping round to some other column.
  for (const char* bad : {"", "1", "1,", ",1", "-1,0", "1.5,0", "a,b", "1,2,3", "9999999999,0"}) {
    ViewerOverrides o;
    EXPECT_FALSE(ReadStartView(bad, &o, &err)) << bad;
    EXPECT_EQ(err, "--start " + std::string(bad) +
                       ": expected COLUMN,ROW, two whole numbers counted from 0");
    // A failed read must leave the start unset, so that the movie's own start view stays in force.
    EXPECT_FALSE(o.startGiven) << bad;
  }
}

}  // namespace
}  // namespace ovix
