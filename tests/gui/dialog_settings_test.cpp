// The main dialog's additions: the settings dialog (its fields, a bad value
// refused by name, good values in the movie), and the web page made beside
// the image directory after Make QTVR.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <functional>

#include "app/command_line.h"
#include "app/console_run.h"
#include "convert/conversion.h"
#include "gui/main_dialog.h"
#include "gui/scripted_prompts.h"
#include "gui/settings_dialog.h"
#include "gui/thumbnail_view.h"
#include "gui/web_page.h"
#include "gui_support.h"
#include "support/fixtures.h"
#include "support/image_bytes.h"
#include "support/written_movie.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

using Dialog = qtvrGUIDialog;

constexpr std::uint32_t kClock = 3600000000u;  // any fixed time stamp

// Every conversion in this file uses the same clock, whether the dialog or the console runs it, so
// differing bytes can only come from the photos or the settings. Called without an argument it
// gives the default settings.
ConversionOptions FixedClock(const MovieSettings& settings = {}) {
  ConversionOptions options;
  options.movie.clock = [] { return kClock; };
  options.settings = settings;
  return options;
}

// The settings of a command line of options only; a test failure if it is wrong.
MovieSettings FromCommandLine(const std::vector<std::string>& options) {
  const OvixCommand command = ReadOvixCommandLine(options);
  EXPECT_EQ(command.action, OvixCommand::Action::Run) << command.message;
  return command.settings;
}

// Adds the settings dialog to what a test can drive: scripted prompts hand it to a callback, which
// fills in fields and presses buttons while it is open. It is also the base of the web page tests.
class DialogSettings : public testing::Test {
 protected:
  DialogSettings() {
    dialog.SetConsole(console);
    dialog.SetConversionOptions(FixedClock());
  }
  ~DialogSettings() override { std::fclose(console); }

  wxWindow* Window(long id) { return dialog.FindWindow(id); }

  // `count` photos 32 x 24 in `dir`, chosen with Browse, in `rows` rows.
  void BrowseImages(const std::string& dir, int count, int rows) {
    // Some tests name a folder that does not exist yet, such as vase under a temporary root, so it
    // is made first.
    MakeDirs(dir);
    for (int i = 0; i < count; ++i) WriteFrame(dir + "/f" + std::to_string(i) + ".png", 32, 24, i);
    prompts.WillPick(wxString::FromUTF8(dir));
    Click(Window(Dialog::ID_BUTTON1));
    // Must follow the Browse click, which puts Rows back to 1 and sets its maximum to the image
    // count; a value set earlier would be lost.
    SetSpin(Window(Dialog::ID_SPINCTRL1), rows);
  }

  // Opens Settings... and lets `edit` work on the settings dialog as a user.
  void EditSettings(std::function<void(SettingsDialog&)> edit) {
    // Stored before the click, because the edit runs while the click is being handled. Each edit
    // in this file closes the dialog itself, with OK or Cancel.
    prompts.editSettings = std::move(edit);
    Click(Window(Dialog::ID_BUTTON4));
    // The edits capture locals of their test by reference, so the callback is dropped as soon as
    // it has run.
    prompts.editSettings = nullptr;
  }

  ScriptedPrompts prompts;
  Dialog dialog{nullptr, wxID_ANY, prompts};
  std::FILE* console = std::tmpfile();
};

// Null when the dialog has no control for the option, and also when the control is not a text
// field. Options are named as on the command line, without the dashes.
wxTextCtrl* Field(SettingsDialog& d, const char* option) {
  return dynamic_cast<wxTextCtrl*>(d.Control(option));
}
wxCheckBox* Switch(SettingsDialog& d, const char* option) {
  return dynamic_cast<wxCheckBox*>(d.Control(option));
}
// OK closes the dialog only if all its values hold together. After a refusal it is still modal,
// which is how callers tell the two apart.
void PressOk(SettingsDialog& d) { Click(d.FindWindow(wxID_OK)); }

TEST_F(DialogSettings, ShowsEverySettingButTheFlipsWithItsDefault) {
  // The defaults of the movie written without settings, for a movie of
  // more than one row (the tilt range follows the rows).
  const struct {
    const char* option;
    const char* hint;  // the default, shown in grey in the empty field
  } fields[] = {{"pan", "0:360"},  {"tilt", "180:-180"},  {"start", "0,0"},
                {"fov", "10:120"}, {"drag-scale", "270"}, {"quality", "85"},
                {"width", ""},     {"background", ""},    {"output", "DIR/output.mov"}};
  std::vector<std::string> seen;
  EditSettings([&](SettingsDialog& d) {
    for (const auto& f : fields) {
      SCOPED_TRACE(f.option);
      wxTextCtrl* field = Field(d, f.option);
      ASSERT_NE(field, nullptr);
      // The default appears only as a hint and the value stays empty, which keeps "not given"
      // apart from a default that was typed in. For tilt this matters, because its default changes
      // with the number of rows.
      EXPECT_EQ(field->GetValue(), "");
      EXPECT_EQ(field->GetHint(), f.hint);
      EXPECT_EQ(field->GetName(), f.option);
    }
    for (const char* option : {"zoom", "reverse-drag", "reverse-tilt", "any-case", "auto-orient"}) {
      ASSERT_NE(Switch(d, option), nullptr) << option;
      EXPECT_FALSE(Switch(d, option)->GetValue()) << option;
    }
    EXPECT_EQ(d.Control("flip-pan"), nullptr) << "the flips are the main dialog's check boxes";
    EXPECT_EQ(d.Control("flip-tilt"), nullptr);
    // The labels speak in words, the angles in degrees, and the output has
    // a picker.
    std::vector<std::string> labels;
    int degrees = 0;
    for (wxWindow* child : d.GetChildren()) {
      if (!dynamic_cast<wxStaticText*>(child)) continue;
      labels.push_back(child->GetLabel().utf8_string());
      // The comparison adds 0 or 1. The sign is not ASCII, so it is decoded as UTF-8 explicitly
      // and not by the current locale.
      degrees += child->GetLabel() == wxString::FromUTF8("°");
    }
    for (const char* label : {"Field of view", "Drag scale", "Any case", "Auto orient"})
      EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    // The bare option name with a capital letter would read Fov; this label must be spelled out in
    // words.
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Fov"), labels.end());
    EXPECT_EQ(degrees, 5) << "pan, tilt, start, field of view and drag scale";
    ASSERT_NE(d.FindWindow("pick-output"), nullptr);
    EXPECT_EQ(d.FindWindow("pick-output")->GetLabel(), "Output...");
    // Every label and field shows in full.
    Settle();
    for (wxWindow* child : d.GetChildren()) {
      EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << child->GetName();
      EXPECT_GE(child->GetSize().y, child->GetBestSize().y) << child->GetName();
    }
    Click(d.FindWindow(wxID_CANCEL));
  });

  // The console's options preset the dialog, and the rows the tilt's default.
  ScopedTempDir dir;
  // Three photos in one row leave no second row to tilt to, so the tilt hint below becomes 0:0
  // where it was 180:-180 before.
  BrowseImages(dir.path(), 3, 1);
  // Replaces all of the options given in the fixture's constructor, the clock included, so the
  // fixed clock is passed again.
  dialog.SetConversionOptions(FixedClock(FromCommandLine({"--pan", "-90:90", "--zoom"})));
  EditSettings([&](SettingsDialog& d) {
    EXPECT_EQ(Field(d, "pan")->GetValue(), "-90:90");
    EXPECT_TRUE(Switch(d, "zoom")->GetValue());
    // Only options that were really given show up as values. Tilt was not among them, so its field
    // is empty and carries just the hint.
    EXPECT_EQ(Field(d, "tilt")->GetValue(), "");
    EXPECT_EQ(Field(d, "tilt")->GetHint(), "0:0") << "one row";
    EXPECT_EQ(Field(d, "quality")->GetValue(), "");
    Click(d.FindWindow(wxID_CANCEL));
  });
}

TEST_F(DialogSettings, ABadValueIsNamedAndNothingIsTaken) {
  ScopedTempDir dir;
  BrowseImages(dir.path(), 6, 2);
  // Taken after Browse, so the photos are in the list, and compared at the end to show that
  // neither a refusal nor OK writes a file.
  const std::vector<std::string> before = ListDir(dir.path());
  // A message begins with the label from the dialog, so drag-scale is named Drag scale, followed
  // by the value as typed. Only the beginning is compared. Width 64 is refused here because photos
  // 32 pixels wide have already been chosen; without photos it would be taken.
  const struct {
    const char* option;
    const char* value;
    const char* message;  // names the option, the value, and why
  } cases[] = {
      {"pan", "0:400", "Pan 0:400: each angle must lie within -360..360"},
      {"pan", "90:10", "Pan 90:10: MIN must be less than MAX"},
      {"tilt", "200:0", "Tilt 200:0: each angle must lie within -180..180"},
      {"tilt", "30:30", "Tilt 30:30: the first and the last row need different tilts"},
      {"start", "east", "Start east: expected PAN,TILT"},
      {"fov", "0:90", "Field of view 0:90: each angle must lie within 1..179"},
      {"drag-scale", "-5", "Drag scale -5: the scale must be more than 0"},
      {"quality", "101", "Quality 101: the quality must be a whole number from 1 to 100"},
      {"width", "8", "Width 8: the width must be a whole number of pixels from 16"},
      {"width", "64", "Width 64: the photos are 32 pixels wide"},
      {"background", "pink", "Background pink: expected #RRGGBB, #RGB, white, black or grey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    prompts.messages.clear();
    // Starts as true so that an edit that did not run at all fails the check below.
    bool closed = true;
    wxWindow* focus = nullptr;
    // This pointer and focus are only compared as addresses once the dialog has ended; they must
    // not be used to reach the controls.
    wxWindow* field = nullptr;
    EditSettings([&](SettingsDialog& d) {
      // If OK took the fields one by one, this 50 would replace the 85 expected below. In the
      // quality case itself the bad value simply overwrites it.
      Field(d, "quality")->SetValue("50");  // a good value beside the bad one
      field = d.Control(c.option);
      Field(d, c.option)->SetValue(c.value);
      PressOk(d);
      closed = !d.IsModal();
      // Read before Cancel, because closing the dialog moves the focus elsewhere.
      focus = wxWindow::FindFocus();
      Click(d.FindWindow(wxID_CANCEL));
    });
    EXPECT_FALSE(closed) << "OK closed the dialog on a bad value";
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].StartsWith(c.message)) << prompts.messages[0];
    EXPECT_EQ(prompts.notices.back(), Notice::kError) << "a box of ovix's, with the error icon";
    EXPECT_EQ(focus, field) << "the focus goes to the value at fault";
    EXPECT_EQ(dialog.Settings().quality, 85) << "no value of a refused dialog is taken";
  }

  // Values that hold together only with each other: a start outside the pan
  // range is refused until the range takes it in.
  prompts.messages.clear();
  bool closed = true;
  EditSettings([&](SettingsDialog& d) {
    Field(d, "pan")->SetValue("0:180");
    Field(d, "start")->SetValue("270,0");
    // The first OK is refused, since 270 lies outside 0:180. The dialog stays open with the typed
    // values in place, so widening the range to 0:300 is enough for the second OK to take the same
    // start.
    PressOk(d);
    closed = !d.IsModal();
    Field(d, "pan")->SetValue("0:300");
    PressOk(d);
  });
  EXPECT_FALSE(closed);
  // Two presses of OK but one message, so the second press raised no objection.
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(
      prompts.messages[0].StartsWith("Start 270,0: the pan lies outside the pan range 0:180"))
      << prompts.messages[0];
  EXPECT_EQ(dialog.Settings().object.maxPan, 300.0f) << "taken once they held together";
  EXPECT_EQ(ListDir(dir.path()), before) << "nothing was written";
}

TEST_F(DialogSettings, AWidthTakenBeforeThePhotosWereKnownIsCheckedByMake) {
  EditSettings([&](SettingsDialog& d) {
    // No directory has been chosen, so there is no photo width to compare 64 with, and OK accepts
    // it.
    Field(d, "width")->SetValue("64");
    PressOk(d);
  });
  ASSERT_TRUE(prompts.messages.empty());
  ASSERT_EQ(dialog.Settings().width, 64u);
  ScopedTempDir dir;
  BrowseImages(dir.path(), 6, 2);
  const std::vector<std::string> before = ListDir(dir.path());
  // Now the photos are known to be 32 pixels wide. Make finds the conflict before it loads a photo
  // or writes a file, as the empty console stream and the unchanged listing show.
  Click(Window(Dialog::ID_BUTTON2));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0],
            "The QTVR movie was not created:\nWidth 64: the photos are 32 pixels wide, and "
            "frames are never made wider");
  EXPECT_EQ(prompts.notices[0], Notice::kError);
  EXPECT_EQ(ListDir(dir.path()), before) << "nothing was written";
  EXPECT_EQ(StreamText(console), "") << "nothing was loaded";
}

TEST_F(DialogSettings, GoodValuesReachTheMovieAsTheConsolesOptionsDo) {
  // Here console is the directory for the command-line run and hides the fixture's stream of the
  // same name.
  ScopedTempDir dir, console;
  BrowseImages(dir.path(), 6, 2);
  EditSettings([&](SettingsDialog& d) {
    Field(d, "pan")->SetValue("0:180");
    // The blanks around the value do not matter: it is read as 30:-30, which the movie's fields
    // confirm below.
    Field(d, "tilt")->SetValue(" 30:-30 ");
    Field(d, "start")->SetValue("90,10");
    Field(d, "fov")->SetValue("5:60");
    Switch(d, "zoom")->SetValue(true);
    Field(d, "drag-scale")->SetValue("180");
    Switch(d, "reverse-drag")->SetValue(true);
    Switch(d, "reverse-tilt")->SetValue(true);
    Field(d, "quality")->SetValue("40");
    Field(d, "width")->SetValue("16");
    PressOk(d);
  });
  // What is streamed into an assertion is evaluated only when it fails, so messages[0] is not read
  // from an empty list.
  ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0];
  // The flip belongs to the main dialog and not to the settings; the console run below gets it as
  // --flip-pan.
  Tick(Window(Dialog::ID_CHECKBOX1), true);
  Click(Window(Dialog::ID_BUTTON2));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "QTVR Movie was created:\n" + dir.path() + "/output.mov");

  const WrittenMovie movie(ReadFile(dir / "output.mov"));
  const ObjiFields& o = movie.description().object;
  EXPECT_EQ(o.minPan, 0.0f);
  EXPECT_EQ(o.maxPan, 180.0f);
  EXPECT_EQ(o.minTilt, 30.0f);
  EXPECT_EQ(o.maxTilt, -30.0f);
  EXPECT_EQ(o.defaultPan, 90.0f);
  EXPECT_EQ(o.defaultTilt, 10.0f);
  EXPECT_EQ(o.minFieldOfView, 5.0f);
  EXPECT_EQ(o.fieldOfView, 60.0f);
  EXPECT_EQ(o.mouseMotionScale, 180.0f);
  // Compared as a whole and not bit by bit, so a default bit left set fails just as a missing zoom
  // bit does. The pan range 0:180 is not a full turn, so there is nothing to wrap around.
  EXPECT_EQ(o.controlSettings, control::kCanZoom)
      << "no wrap for a half turn, pan and tilt turned the other way";
  EXPECT_EQ(movie.description().image.width, 16);
  // The height follows the width: 32 x 24 photos at width 16 are halved, and 24 x 16 / 32 gives
  // 12.
  EXPECT_EQ(movie.description().image.height, 12);

  // The same options on the command line make the same bytes.
  for (int i = 0; i < 6; ++i)
    WriteFile(console / ("f" + std::to_string(i) + ".png"),
              ReadFile(dir / ("f" + std::to_string(i) + ".png")));
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();
  // The values typed into the dialog above, given as options. A value changed in one place has to
  // be changed in the other, or the byte comparison fails.
  const MovieSettings options =
      FromCommandLine({"--pan", "0:180", "--tilt", "30:-30", "--start", "90,10", "--fov", "5:60",
                       "--zoom", "--drag-scale", "180", "--reverse-drag", "--reverse-tilt",
                       "--quality", "40", "--width", "16", "--flip-pan"});
  ASSERT_EQ(RunConsoleConversion(2, console.path(), OutputPathFor(console.path()), {out, err, in},
                                 FixedClock(options)),
            0)
      << StreamText(err);
  for (std::FILE* f : {out, err, in}) std::fclose(f);
  // Both runs had copies of the same photos, the same file names and the same clock, which leaves
  // the way the settings were passed as the only difference.
  EXPECT_TRUE(ReadFile(dir / "output.mov") == ReadFile(console / "output.mov"));

  // The settings stay for the next Make and the next Settings...; Defaults
  // clears them.
  EditSettings([&](SettingsDialog& d) {
    EXPECT_EQ(Field(d, "quality")->GetValue(), "40");
    EXPECT_TRUE(Switch(d, "zoom")->GetValue());
    // Found by its label among the children of this dialog. The button empties the fields while
    // the dialog stays open, and OK then hands over the empty set.
    Click(wxWindow::FindWindowByLabel("Defaults", &d));
    EXPECT_EQ(Field(d, "quality")->GetValue(), "");
    EXPECT_FALSE(Switch(d, "zoom")->GetValue());
    PressOk(d);
  });
  EXPECT_EQ(dialog.Settings().quality, 85);
  EXPECT_EQ(dialog.Settings().object.controlSettings, ObjiFields().controlSettings);
  // The flag has to fall back as well, or the earlier 30:-30 would still count as given.
  EXPECT_FALSE(dialog.Settings().tiltGiven);
}

// The movie goes to the file picked in Settings; the web page is made from it,
// into the folder beside the directory as always.
TEST_F(DialogSettings, TheOutputPickedInSettingsIsWhereMakeWritesTheMovie) {
  ScopedTempDir root;
  const std::string dir = root / "vase", shelf = root / "shelf";
  // The shelf must exist before Make writes the movie into it; the photo directory is made by
  // BrowseImages.
  MakeDirs(shelf);
  BrowseImages(dir, 6, 2);
  // The answer the scripted file picker gives when the Output... button is clicked.
  prompts.outputFile = wxString::FromUTF8(shelf + "/vase.mov");
  EditSettings([&](SettingsDialog& d) {
    Click(d.FindWindow("pick-output"));
    EXPECT_EQ(Field(d, "output")->GetValue(), shelf + "/vase.mov");
    PressOk(d);
  });
  // One pick, started from the output field while it was still empty.
  EXPECT_EQ(prompts.outputPickedFrom, std::vector<wxString>{""});
  ASSERT_EQ(dialog.Settings().output, shelf + "/vase.mov");

  Tick(Window(Dialog::ID_CHECKBOX3), true);
  Click(Window(Dialog::ID_BUTTON2));
  // With the web page ticked, success arrives as a single question that offers to open the page,
  // so the list of plain messages stays empty.
  EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0];
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_TRUE(prompts.questions[0].StartsWith("QTVR Movie was created:\n" + shelf + "/vase.mov\n"))
      << prompts.questions[0];
  const WrittenMovie movie(ReadFile(shelf + "/vase.mov"));
  EXPECT_EQ(movie.CheckInvariants(), std::vector<std::string>{});
  EXPECT_EQ(movie.Samples(3).size(), 6u);
  // The picked file takes the place of the usual one; no second copy is written among the photos.
  EXPECT_FALSE(Exists(dir + "/output.mov"));
  EXPECT_TRUE(Exists(root / "vase-web/index.html")) << "the page beside the directory";
}

// --any-case in Settings reads the directory again by the other rule, and
// --auto-orient turns the preview's thumbnails as it turns the frames.
TEST_F(DialogSettings, TheNameRuleAndTheOrientationFollowTheSettings) {
  ScopedTempDir dir;
  // The first letter of the name serves as the drawing number, so the three photos differ.
  for (const char* name : {"a.JPG", "b.jpg", "c.JPG"}) WriteFrame(dir / name, 32, 24, name[0]);
  prompts.WillPick(wxString::FromUTF8(dir.path()));
  Click(Window(Dialog::ID_BUTTON1));
  // Only b.jpg has a lower-case suffix, so the default rule finds one image of the three.
  EXPECT_EQ(dialog.ImageCount(), 1u);
  EditSettings([&](SettingsDialog& d) {
    Switch(d, "any-case")->SetValue(true);
    PressOk(d);
  });
  // Taking the setting reads the directory again without another Browse, and the list comes back
  // in name order.
  EXPECT_EQ(dialog.ImagePaths(), (PathList{dir / "a.JPG", dir / "b.jpg", dir / "c.JPG"}));
  EXPECT_EQ(static_cast<wxSpinCtrl*>(Window(Dialog::ID_SPINCTRL2))->GetValue(), 3);
}

TEST_F(DialogSettings, AutoOrientTurnsThePreviewsThumbnails) {
  // Stored sideways: red on the left, blue on the right, a green band along
  // the top; tagged "rotate 90° clockwise", so that upright the red is on
  // top, the blue below, and the green band down the right side.
  wxImage sideways(48, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x)
      if (y < 6)
        sideways.SetRGB(x, y, 0, 220, 0);
      else
        sideways.SetRGB(x, y, x < 24 ? 220 : 0, 0, x < 24 ? 0 : 220);
  ScopedTempDir dir;
  // 6 is the EXIF orientation value for a picture that has to be turned 90 degrees clockwise to
  // stand upright. The pixels themselves stay stored sideways.
  WriteFile(dir / "v.jpg",
            WithExif(SavedBytes(sideways, wxBITMAP_TYPE_JPEG), ExifOrientationBlock(6)));
  // Names the colour of one pixel of the only thumbnail, after running events until all thumbnails
  // are made. Pixels lie row by row with three bytes each, so (10, 60) starts at byte (60 *
  // kThumbnailSide + 10) * 3.
  const auto pixel = [this](unsigned x, unsigned y) {
    SettleUntil([this] { return dialog.Thumbnails().Complete(); });
    const auto made = dialog.Thumbnails().Made();
    EXPECT_EQ(made.size(), 1u);
    // Both returns build a std::string because the lambda's return type is deduced and has to be
    // the same in each.
    if (made.size() != 1 || !made[0] || !made[0]->ok()) return std::string("none");
    const std::uint8_t* rgb = &made[0]->rgb[(y * kThumbnailSide + x) * 3];
    // JPEG changes colours slightly, so a channel counts as lit above 128 and is not compared with
    // the exact 220 that was drawn.
    return std::string(rgb[0] > 128   ? "red"
                       : rgb[1] > 128 ? "green"
                       : rgb[2] > 128 ? "blue"
                                      : "other");
  };
  prompts.WillPick(wxString::FromUTF8(dir.path()));
  Click(Window(Dialog::ID_BUTTON1));
  // Without the setting the tag is ignored and the picture lies as stored. The first two probes
  // sit below the green band, one on each side of the middle.
  EXPECT_EQ(pixel(10, 60), "red");
  EXPECT_EQ(pixel(90, 60), "blue");
  EXPECT_EQ(pixel(50, 5), "green");
  EditSettings([&](SettingsDialog& d) {
    Switch(d, "auto-orient")->SetValue(true);
    PressOk(d);
  });
  // A clockwise quarter turn brings the left edge to the top and the top edge to the right. Red
  // over blue alone would also fit a picture mirrored along its diagonal, but that one would have
  // the green band on the left, hence the third probe.
  EXPECT_EQ(pixel(40, 25), "red");
  EXPECT_EQ(pixel(40, 75), "blue");
  EXPECT_EQ(pixel(95, 25), "green") << "turned clockwise, not mirrored";
}

// ---- The web page beside the directory --------------------------------------

class DialogWebPage : public DialogSettings {
 protected:
  // The base constructor has already built the dialog, so the box can be ticked here. Browse
  // leaves it ticked, and every Make in these tests goes on to the web page.
  DialogWebPage() { Tick(Window(Dialog::ID_CHECKBOX3), true); }

  void Make() { Click(Window(Dialog::ID_BUTTON2)); }

  // Declared before dir and site, whose initialisers use it. Neither folder exists until a test or
  // Make creates it.
  ScopedTempDir root;
  const std::string dir = root / "vase";
  const std::string site = root / "vase-web";
};

TEST_F(DialogWebPage, WritesTheSiteBesideTheDirectoryAndOffersToOpenIt) {
  BrowseImages(dir, 6, 2);
  // The scripted reply to the question after Make; true plays Yes, which opens the browser.
  prompts.answers = {true};
  Make();
  EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0];
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(prompts.questions[0], "QTVR Movie was created:\n" + dir + "/output.mov\n\n" +
                                      "The web page was made:\n" + site +
                                      "/index.html\n\nOpen it in the web browser?");
  EXPECT_EQ(prompts.opened, std::vector<wxString>{"file://" + site + "/index.html"});
  const std::string page = ReadFile(site + "/index.html");
  EXPECT_NE(page.find("<ovix-viewer"), std::string::npos);
  EXPECT_TRUE(Exists(site + "/ovix-viewer.js"));
  // Listed after the first Make, so it includes output.mov. The same list is expected after the
  // second, which shows that the page leaves nothing among the photos.
  std::vector<std::string> photos = ListDir(dir);
  EXPECT_EQ(photos.size(), 7u) << "the photos and output.mov, nothing else";
  // Six photos in two rows make three columns, hence 3 x 2.
  EXPECT_NE(StreamText(console).find(site + "/index.html: 3 x 2 views"), std::string::npos);

  // Made again, the site replaces the old one, and the user's own files stay.
  WriteFile(site + "/index.html", "an old page");
  WriteFile(site + "/notes.txt", "the user's");
  prompts.answers = {false};
  Make();
  ASSERT_EQ(prompts.questions.size(), 2u);
  EXPECT_EQ(prompts.opened.size(), 1u) << "answered No: no browser";
  // The page held other text before the second Make, so being equal to the first page proves that
  // it was written again. The kept notes.txt shows that the folder was not emptied to do so.
  EXPECT_EQ(ReadFile(site + "/index.html"), page);
  EXPECT_EQ(ReadFile(site + "/notes.txt"), "the user's");
  EXPECT_EQ(ListDir(dir), photos);
}

TEST_F(DialogWebPage, AFailureNamesTheFolderAndTheMovieStays) {
  using Text = std::function<std::string(const std::string& dir, const std::string& site)>;
  const struct {
    const char* name;
    // Puts the obstacle in place before Browse and Make run.
    std::function<void(const std::string& dir, const std::string& site)> arrange;
    Text said;  // after "The web page was not made"
  } cases[] = {
      {"a file in the way",
       [](const std::string&, const std::string& site) { WriteFile(site, "a file"); },
       [](const std::string&, const std::string& site) {
         return " in '" + site + "':\n'" + site + "' exists and is not a directory";
       }},
      {"a link into the photos",
       [](const std::string& dir, const std::string& site) {
         MakeDirs(dir + "/sub");
         // A fatal assertion leaves only this lambda, not the test, and it compiles because the
         // lambda returns nothing.
         ASSERT_EQ(symlink((dir + "/sub").c_str(), site.c_str()), 0);
       },
       [](const std::string& dir, const std::string& site) {
         // The folder itself is refused, for the reason WebFolderFor gives in the last test, so
         // the text goes straight to the reason without the " in FOLDER" of the other case.
         return ":\n'" + site + "' leads into '" + dir +
                "', whose files are the photos; nothing is written there";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case in place of the fixture's, so that one case's obstacle does not
    // stand in the way of the next.
    ScopedTempDir top;
    const std::string photos = top / "vase", folder = top / "vase-web";
    MakeDirs(photos);
    c.arrange(photos, folder);
    // One dialog and one set of prompts serve all the cases, so the records of the previous case
    // are cleared before this one is checked.
    prompts.messages.clear();
    prompts.notices.clear();
    prompts.questions.clear();
    BrowseImages(photos, 6, 2);
    Make();
    // Without a page there is nothing to open, so the result comes as a plain message and not as a
    // question.
    EXPECT_TRUE(prompts.questions.empty());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "QTVR Movie was created:\n" + photos + "/output.mov\n\n" +
                                       "The web page was not made" + c.said(photos, folder));
    EXPECT_EQ(prompts.notices[0], Notice::kWarning) << "a box of ovix's: the movie was made";
    EXPECT_TRUE(Exists(photos + "/output.mov")) << "the movie stays";
    // In the link case this is the folder the page would have landed in, inside the photo
    // directory.
    EXPECT_TRUE(ListDir(photos + "/sub").empty());
  }
}

TEST(WebFolder, BesideTheDirectoryAndNeverInsideIt) {
  ScopedTempDir root;
  const std::string vase = root / "vase", bowl = root / "bowl";
  MakeDirs(vase + "/inner");
  MakeDirs(bowl);
  // bowl-web leads into vase, which is not bowl's; vase-web leads back into vase.
  ASSERT_EQ(symlink((vase + "/inner").c_str(), (root / "bowl-web").c_str()), 0);
  // A link is no obstacle by itself. bowl-web points into vase and is accepted for bowl, while
  // vase-web points into the very directory whose photos are converted and is refused.
  ASSERT_EQ(symlink((vase + "/inner").c_str(), (root / "vase-web").c_str()), 0);
  // The suffix is added to the path as written, once trailing slashes and a final "/." are
  // dropped: bowl// gives bowl-web, while the dots inside vase/inner/../../bowl stay.
  // vase/inner/.. is vase under another spelling and is refused like it. The root directory has no
  // name to add a suffix to.
  const struct {
    std::string directory;
    std::string folder;  // empty: refused, with `reason`
    const char* reason;
  } cases[] = {
      {bowl, bowl + "-web", ""},
      {bowl + "//", bowl + "-web", ""},
      {vase + "/inner/../../bowl", vase + "/inner/../../bowl-web", ""},
      {bowl + "/.", bowl + "-web", ""},
      {vase, "", "whose files are the photos"},
      {vase + "/inner/..", "", "whose files are the photos"},
      {"/", "", "no folder beside '/'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    std::string err;
    EXPECT_EQ(WebFolderFor(c.directory, &err), c.folder);
    // The reason is checked for refusals only; the accepted rows leave it empty.
    if (c.folder.empty()) {
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace ovix::test
