// The command line of ovix: where options may stand, and what each setting
// changes in the movie -- its own fields, at the byte, and nothing else.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "support/byte_layout.h"
#include "support/fixtures.h"
#include "support/test_frames.h"

namespace ovix::test {
namespace {

TEST(OvixCommandLine, OptionsStandBeforeBetweenAndAfterTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> arguments;
    float maxPan;
  };
  const std::vector<Case> cases = {
      {{"--pan", "0:180", "dir", "2"}, {"dir", "2"}, 180},
      {{"dir", "--pan=0:180", "2"}, {"dir", "2"}, 180},
      {{"dir", "2", "--pan", "0:180"}, {"dir", "2"}, 180},
      {{"--pan", "-90:90", "dir", "2"}, {"dir", "2"}, 90},  // a value may start with '-'
      {{"dir", "-3"}, {"dir", "-3"}, 360},                  // a count, not an option
      {{"--", "--pan", "0:180"}, {"--pan", "0:180"}, 360},  // "--" ends the options
      {{"--zoom"}, {}, 360},
      {{"--zoom", "dir"}, {"dir"}, 360},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += " [" + a + "]";
    const OvixCommand command = ReadOvixCommandLine(c.args);
    EXPECT_EQ(command.action, OvixCommand::Action::Run) << label << ": " << command.message;
    EXPECT_EQ(command.arguments, c.arguments) << label;
    EXPECT_EQ(command.settings.object.maxPan, c.maxPan) << label;
  }
  EXPECT_EQ(ReadOvixCommandLine({"dir", "2", "--help"}).action, OvixCommand::Action::Help);
  // Every setting is in the help, each on a line of a terminal's width.
  const std::string help = OvixHelp();
  for (const Setting& setting : Settings())
    EXPECT_NE(help.find("--" + std::string(setting.option) + " "), std::string::npos)
        << setting.option;
  for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
  }
  EXPECT_EQ(ReadOvixCommandLine({"--version"}).action, OvixCommand::Action::Version);
}

TEST(OvixCommandLine, EveryValueTheDialogShowsReadsBackTheSame) {
  // The dialog shows each setting as text and reads it back with the same
  // function the command line uses: a shown value must read as itself.
  MovieSettings s;
  for (const std::string arg : {"--pan=-45.5:135", "--tilt=60:-30", "--start=10,20", "--fov=5:90",
                                "--zoom", "--drag-scale=180.25", "--reverse-drag", "--reverse-tilt",
                                "--quality=42", "--width=640", "--flip-tilt", "--any-case"}) {
    const OvixCommand command = ReadOvixCommandLine({arg});
    ASSERT_EQ(command.message, "") << arg;
    const std::string name = arg.substr(2, arg.find('=') - 2);
    const Setting* setting = FindSetting(name);
    ASSERT_NE(setting, nullptr) << name;
    const std::string shown = setting->show(command.settings, 3);
    MovieSettings again;
    EXPECT_EQ(setting->apply(shown, &again), "") << name << " " << shown;
    EXPECT_EQ(setting->show(again, 3), shown) << name;
    EXPECT_NE(shown, setting->show(s, 3)) << name << " shows its default";
  }
  // The defaults, as the dialog shows them.
  std::vector<std::string> defaults;
  for (const Setting& setting : Settings()) defaults.push_back(setting.show(s, 3));
  EXPECT_EQ(defaults,
            (std::vector<std::string>{"0:360", "180:-180", "0,0", "10:120", "off", "270", "off",
                                      "off", "85", "", "off", "off", "off", "", "off", ""}));
  EXPECT_EQ(FindSetting("tilt")->show(s, 1), "0:0") << "one row has no tilt";
}

// The movie of FixedFrames::Stepped(8, 640, 480) in 2 rows of 4, with a
// fixed clock: its object sample starts at 2053 (M 1965, the 'mdat' header 8,
// the scene sample 80), and the 'obji' fields 52 bytes later (the container
// header 12, 'sean' 20, the 'obji' header 20).
constexpr std::size_t kObjiFields = 2053 + 52;

std::string MovieWith(const MovieSettings& settings) {
  const FixedFrames frames = FixedFrames::Stepped(8, 640, 480);
  ConversionOptions options;
  options.settings = settings;
  options.movie.clock = [] { return 0xC0FFEE01u; };
  ScopedTempDir dir;
  std::string err;
  EXPECT_TRUE(MakeMovie(frames, 4, 2, dir / "output.mov", options, &err)) << err;
  return ReadFile(dir / "output.mov");
}

TEST(OvixCommandLine, EachSettingChangesItsOwnFieldsAndNoOtherByte) {
  struct Change {
    std::size_t field;   // offset in the 'obji' fields
    const char* layout;  // the bytes written there
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Change> changes;
  };
  const std::vector<Case> cases = {
      // maxPan 180.0; control settings 0x18: a half turn does not wrap.
      {{"--pan", "0:180"}, {{32, "43 34 00 00"}, {84, "00 00 00 18"}}},
      // minPan -90.0, maxPan 270.0: a whole turn still wraps.
      {{"--pan", "-90:270"}, {{28, "C2 B4 00 00"}, {32, "43 87 00 00"}}},
      // minTilt 60.0, maxTilt 0.0 (for 2 rows the default is +180 .. -180).
      {{"--tilt", "60:0"}, {{40, "42 70 00 00"}, {44, "00 00 00 00"}}},
      // defaultPan 90.0, defaultTilt -30.0.
      {{"--start", "90,-30"}, {{36, "42 B4 00 00"}, {48, "C1 F0 00 00"}}},
      // minFieldOfView 20.0, fieldOfView and defaultFieldOfView 90.0.
      {{"--fov", "20:90"}, {{52, "41 A0 00 00"}, {56, "42 B4 00 00"}, {60, "42 B4 00 00"}}},
      // control bit 2, can zoom, beside 0x19.
      {{"--zoom"}, {{84, "00 00 00 1D"}}},
      // mouseMotionScale 180.0.
      {{"--drag-scale", "180"}, {{24, "43 34 00 00"}}},
      // control bit 3 cleared: the pan turns the other way, the tilt stays reversed.
      {{"--reverse-drag"}, {{84, "00 00 00 11"}}},
      // control bit 4 cleared: the tilt turns the other way, the pan stays reversed.
      {{"--reverse-tilt"}, {{84, "00 00 00 09"}}},
      // Both: wrap pan alone.
      {{"--reverse-drag", "--reverse-tilt"}, {{84, "00 00 00 01"}}},
      // All four control settings at once: can zoom alone.
      {{"--zoom", "--reverse-drag", "--reverse-tilt", "--pan", "0:180"},
       {{32, "43 34 00 00"}, {84, "00 00 00 04"}}},
      // Options that say what the movie already says change nothing.
      {{"--pan", "0:360", "--fov", "10:120", "--start", "0,0", "--drag-scale", "270"}, {}},
  };
  const std::string plain = MovieWith(MovieSettings{});
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += " " + a;
    const OvixCommand command = ReadOvixCommandLine(c.args);
    ASSERT_EQ(command.message, "") << label;
    std::string expected = plain;
    for (const Change& change : c.changes) {
      const std::string bytes = ExpectedBytes(change.layout);
      expected.replace(kObjiFields + change.field, bytes.size(), bytes);
    }
    const std::string file = MovieWith(command.settings);
    ASSERT_EQ(file.size(), expected.size()) << label;
    for (std::size_t i = 0; i < file.size(); ++i)
      if (file[i] != expected[i]) {
        ADD_FAILURE() << label << ": first wrong byte at " << i << " (obji field "
                      << static_cast<long long>(i) - static_cast<long long>(kObjiFields) << ")";
        break;
      }
  }
}

}  // namespace
}  // namespace ovix::test
