// What the main dialog does: Browse, the preview following Rows and the
// flips, the help toggle, and Make QTVR with its boxes, driven through the
// dialog's own event connections.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "app/console_run.h"
#include "convert/conversion.h"
#include "gui/main_dialog.h"
#include "gui/preview_page.h"
#include "gui/scripted_prompts.h"
#include "gui_support.h"
#include "support/fixtures.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

using Dialog = qtvrGUIDialog;

constexpr std::uint32_t kClock = 3600000000u;  // any fixed time stamp

// The clock is fixed because the dialog's movie is compared byte for byte with one the console
// conversion makes later in the same test. With the real clock the two time stamps could differ.
ConversionOptions FixedClock() {
  ConversionOptions options;
  options.movie.clock = [] { return kClock; };
  return options;
}

// Frames f0.png .. f<n-1>.png, each drawn differently.
std::vector<std::string> MakeImages(const ScopedTempDir& dir, int n) {
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    // Up to ten images the name order equals the index order, so the returned list can be compared
    // directly with the dialog's. From f10.png on, plain string order would put f10 before f2.
    paths.push_back(dir / ("f" + std::to_string(i) + ".png"));
    WriteFrame(paths.back(), 32, 24, i);
  }
  return paths;
}

// Drives a real dialog through its controls, with scripted prompts in place of the directory
// picker and the message boxes. A test clicks or ticks, then reads the controls, the recorded
// messages, the console stream and the images the preview opened.
class DialogBehaviour : public testing::Test {
 protected:
  DialogBehaviour() {
    // The constructor body runs after all member initialisers, so the temporary stream is already
    // open here although it is declared after the dialog.
    dialog.SetConsole(console);
    dialog.SetConversionOptions(FixedClock());
  }
  // This body runs before the members are destroyed, so the stream is closed while the dialog
  // still exists. Nothing the dialog does while it is torn down may print to it.
  ~DialogBehaviour() override { std::fclose(console); }

  // FindWindow gives null for an id no child has. The accessors below use static_cast and check
  // neither for null nor for the class, so each id must match its control type.
  wxWindow* Window(long id) { return dialog.FindWindow(id); }
  wxSpinCtrl* Rows() { return static_cast<wxSpinCtrl*>(Window(Dialog::ID_SPINCTRL1)); }
  wxSpinCtrl* Images() { return static_cast<wxSpinCtrl*>(Window(Dialog::ID_SPINCTRL2)); }
  wxCheckBox* FlipPan() { return static_cast<wxCheckBox*>(Window(Dialog::ID_CHECKBOX1)); }
  wxCheckBox* FlipTilt() { return static_cast<wxCheckBox*>(Window(Dialog::ID_CHECKBOX2)); }
  wxString DirectoryText() {
    return static_cast<wxTextCtrl*>(Window(Dialog::ID_TEXTCTRL1))->GetValue();
  }
  wxHtmlWindow* Preview() { return static_cast<wxHtmlWindow*>(Window(Dialog::ID_HTMLWINDOW1)); }

  // An empty optional plays a cancelled picker. The answer is queued before the click, because
  // handling the click is what makes the dialog ask for it.
  void Browse(const std::optional<std::string>& directory) {
    // The first branch is written out as an optional because the conditional operator finds no
    // common type for wxString and std::nullopt.
    prompts.WillPick(directory ? std::optional<wxString>(wxString::FromUTF8(*directory))
                               : std::nullopt);
    Click(Window(Dialog::ID_BUTTON1));
  }
  void Make() { Click(Window(Dialog::ID_BUTTON2)); }

  // The images whose pictures the pane opened since the last call, in cell order.
  std::vector<int> Shown() { return ShownImages(opened.Take()); }

  // Must stay above dialog: members are built in order of declaration and destroyed in reverse, so
  // the prompts exist before the dialog takes them and outlive it.
  ScriptedPrompts prompts;
  Dialog dialog{nullptr, wxID_ANY, prompts};
  std::FILE* console = std::tmpfile();
  OpenedFiles opened;
};

TEST_F(DialogBehaviour, BrowseShowsTheImagesInOneRowAndResetsTheFields) {
  ScopedTempDir dir;
  const auto paths = MakeImages(dir, 6);
  Browse(dir.path());
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(DirectoryText(), dir.path());
  EXPECT_EQ(dialog.ImagePaths(), paths);
  EXPECT_EQ(dialog.ImageCount(), 6u);
  EXPECT_EQ(Images()->GetValue(), 6);
  EXPECT_EQ(Rows()->GetValue(), 1);
  EXPECT_EQ(Rows()->GetMin(), 1);
  // The upper limit follows the image count: six images fill at most six rows, with one image in
  // each.
  EXPECT_EQ(Rows()->GetMax(), 6);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DialogBehaviour, PreviewFollowsRowsAndFlips) {
  ScopedTempDir dir;
  MakeImages(dir, 6);
  Browse(dir.path());
  Shown();

  // Two rows of six images hold three each, 0 1 2 above 3 4 5, so the reading order stays 0 to 5
  // although the page is built anew.
  SetSpin(Rows(), 2);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Flip Pan reverses each row on its own: 0 1 2 becomes 2 1 0, and 3 4 5 becomes 5 4 3. The rows
  // keep their places.
  Tick(FlipPan(), true);
  EXPECT_EQ(Shown(), (std::vector<int>{2, 1, 0, 5, 4, 3}));
  // Pan goes off first, so that the next list shows the effect of the tilt flip alone.
  Tick(FlipPan(), false);
  Shown();
  // Flip Tilt reverses the order of the rows and leaves each row as it is: 3 4 5 comes first, then
  // 0 1 2.
  Tick(FlipTilt(), true);
  EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5, 0, 1, 2}));
  // Three rows hold two images each: 0 1, 2 3 and 4 5. Flip Tilt is still ticked, so they are read
  // from the last row up.
  SetSpin(Rows(), 3);
  EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 2, 3, 0, 1}));

  SetSpin(Rows(), 4);  // does not divide 6
  // Six images in four rows leave two over, so there is no full matrix to draw. The pane shows
  // text and opens no picture.
  EXPECT_TRUE(Shown().empty());
  EXPECT_NE(Preview()->ToText().Find("INVALID ROW COUNT"), wxNOT_FOUND);
  EXPECT_NE(Preview()->ToText().Find("PLEASE ENTER A VALID DIVIDER"), wxNOT_FOUND);
  Tick(FlipPan(), true);
  EXPECT_TRUE(Shown().empty()) << "a flip keeps the invalid page";
  EXPECT_NE(Preview()->ToText().Find("INVALID ROW COUNT"), wxNOT_FOUND);
}

TEST_F(DialogBehaviour, BrowseResetsRowsAndFlipsWithoutFiringTheirHandlers) {
  ScopedTempDir first, second;
  MakeImages(first, 6);
  MakeImages(second, 4);
  int rowEvents = 0, flipEvents = 0;
  // Skip passes the event on to the dialog's own handlers. Handlers bound later are tried first,
  // so without it the counter could swallow the change and the preview would not follow.
  dialog.Bind(wxEVT_SPINCTRL, [&](wxSpinEvent& e) {
    ++rowEvents;
    e.Skip();
  });
  // Bound without an id, so it counts the ticks of both flips together; that is why two are
  // expected below.
  dialog.Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& e) {
    ++flipEvents;
    e.Skip();
  });

  Browse(first.path());
  SetSpin(Rows(), 3);
  Tick(FlipPan(), true);
  Tick(FlipTilt(), true);
  // Without this check the unchanged counts after the second Browse would also hold if the
  // counters were never called. A count of one also shows that the first Browse sent no event of
  // its own.
  ASSERT_EQ(rowEvents, 1) << "the counters hear the user's changes";
  ASSERT_EQ(flipEvents, 2);
  Shown();

  // The old three rows would not divide the four images of this directory. Going back to one row
  // is what makes the first page of a new directory valid.
  Browse(second.path());
  EXPECT_EQ(rowEvents, 1) << "setting Rows from code sent an event";
  EXPECT_EQ(flipEvents, 2) << "unticking the flips from code sent an event";
  EXPECT_EQ(Rows()->GetValue(), 1);
  EXPECT_EQ(Rows()->GetMax(), 4);
  EXPECT_FALSE(FlipPan()->GetValue());
  EXPECT_FALSE(FlipTilt()->GetValue());
  EXPECT_EQ(Images()->GetValue(), 4);
  EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3})) << "one new page, unflipped";
}

TEST_F(DialogBehaviour, CancelledBrowseAfterAGoodOneChangesNothing) {
  ScopedTempDir dir;
  MakeImages(dir, 6);
  Browse(dir.path());
  SetSpin(Rows(), 2);
  Tick(FlipTilt(), true);
  Shown();

  Browse(std::nullopt);
  // The picker was asked both times; only its answer differs.
  EXPECT_EQ(prompts.pickCount, 2);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(DirectoryText(), dir.path());
  EXPECT_EQ(dialog.ImageCount(), 6u);
  EXPECT_EQ(Rows()->GetValue(), 2);
  EXPECT_EQ(Rows()->GetMax(), 6);
  EXPECT_TRUE(FlipTilt()->GetValue());
  EXPECT_TRUE(Shown().empty()) << "the preview was not rebuilt";

  // Make shows that the dialog still works with the earlier directory, not merely that the text
  // field still names it.
  Make();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "QTVR Movie was created:\n" + dir.path() + "/output.mov");
  EXPECT_TRUE(Exists(dir / "output.mov")) << "Make converts the earlier directory";
}

TEST_F(DialogBehaviour, BrowseThatFindsNothingKeepsTheFieldsButMakeRefuses) {
  ScopedTempDir good, empty;
  MakeImages(good, 6);
  WriteFile(empty / "notes.txt", "no images here");
  // Only this file appears in the log line below: the other name rule would read it, while
  // notes.txt has no image suffix under either rule.
  WriteFile(empty / "UPPER.PNG", "suffixes are matched in lower case");
  Browse(good.path());
  SetSpin(Rows(), 3);
  Shown();

  // Created after the first Browse, so it holds only what the second one logs.
  LogRecorder log;
  Browse(empty.path());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "No supported images found in the seleted directory!");
  // The log tells what the filter passed over.
  EXPECT_EQ(log.messages,
            std::vector<std::string>{
                "1 file was not read, only lower-case .png .bmp .jpg .gif .tif .tga .xpm are: "
                "'UPPER.PNG'; --any-case reads it"});
  EXPECT_EQ(DirectoryText(), empty.path());
  // From here the state is split. The directory, the image list and the count belong to the new,
  // empty choice, while the Images and Rows fields keep 6 and 3 from the earlier one. The fields
  // therefore do not tell how many images Make has.
  EXPECT_TRUE(dialog.ImagePaths().empty());
  EXPECT_EQ(dialog.ImageCount(), 0u);
  EXPECT_EQ(Images()->GetValue(), 6);
  EXPECT_EQ(Rows()->GetValue(), 3);
  EXPECT_TRUE(Shown().empty());

  // Two rows would divide the six images still shown in the Images field, so a page built from
  // that leftover number would show up here.
  SetSpin(Rows(), 2);
  EXPECT_TRUE(Shown().empty()) << "without images the preview is left alone";
  Make();
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1],
            "No supported images found in the given directory (png|bmp|jpg|gif|tif|tga|xpm)!");
  // The new directory has nothing to convert, and the earlier one is no longer the chosen one, so
  // neither gets a movie.
  EXPECT_FALSE(Exists(empty / "output.mov"));
  EXPECT_FALSE(Exists(good / "output.mov"));
}

TEST_F(DialogBehaviour, HelpToggleGrowsAndShrinksTheDialogAroundTheSamePreview) {
  wxWindow* toggle = Window(Dialog::ID_BUTTON3);
  wxWindow* help = Window(Dialog::ID_TEXTCTRL2);
  dialog.Show();
  Settle();
  // With room to spare, a toggle that merely refitted the dialog to its contents would be noticed,
  // as it would lose these 150 x 100 pixels.
  dialog.SetSize(dialog.GetSize() + wxSize(150, 100));  // the user enlarged it
  Settle();
  const wxSize preview = Preview()->GetSize();
  const wxSize enlarged = dialog.GetSize();
  // The preview starts at its minimum width of 480 and takes all of the added width, which gives
  // 630.
  ASSERT_EQ(preview.x, 480 + 150);

  Click(toggle);
  Settle();
  EXPECT_EQ(toggle->GetLabel(), "<<");
  EXPECT_TRUE(help->IsShown());
  EXPECT_TRUE(dialog.HelpBox()->IsShown());
  EXPECT_FALSE(help->IsEnabled());
  EXPECT_EQ(Preview()->GetSize(), preview);
  // The minimum must not stay at the enlarged size, or the user could no longer make the dialog
  // smaller after using the toggle.
  EXPECT_EQ(Preview()->GetMinSize(), wxSize(480, 240));
  EXPECT_EQ(dialog.GetSize().x, enlarged.x);
  // The growth exceeds the height of the text because the box around it needs room as well.
  EXPECT_GT(dialog.GetSize().y, enlarged.y + help->GetBestSize().y);
  EXPECT_GE(help->GetSize().y, help->GetBestSize().y) << "every help line shows";

  Click(toggle);
  Settle();
  EXPECT_EQ(toggle->GetLabel(), ">>");
  EXPECT_FALSE(help->IsShown());
  EXPECT_FALSE(dialog.HelpBox()->IsShown());
  EXPECT_EQ(Preview()->GetSize(), preview);
  EXPECT_EQ(Preview()->GetMinSize(), wxSize(480, 240));
  // Hiding the help gives back exactly the height that showing it added, so repeated toggling does
  // not make the dialog creep.
  EXPECT_EQ(dialog.GetSize(), enlarged);
}

// Runs the console conversion of `directory` with `rows` and the same clock,
// and returns the movie it wrote.
std::string ConsoleMovie(const std::string& directory, std::uint32_t rows) {
  // Temporary streams keep the conversion's lines out of the test's own output, and an empty input
  // stream means a read meets its end at once.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* in = std::tmpfile();
  const int status =
      RunConsoleConversion(rows, directory, OutputPathFor(directory), {out, err, in}, FixedClock());
  // Read before the streams are closed, because a tmpfile is deleted on closing.
  const std::string errors = StreamText(err);
  for (std::FILE* f : {out, err, in}) std::fclose(f);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a string.
  EXPECT_EQ(status, 0) << errors;
  return ReadFile(directory + "/output.mov");
}

// The lines the console prints about the photos go to the dialog's log.
TEST_F(DialogBehaviour, MakeQtvrTellsTheLogAboutTransparentPhotos) {
  ScopedTempDir dir;
  MakeImages(dir, 2);
  wxImage cutOut = DrawnImage(32, 24, 0);
  // SetAlpha needs an alpha channel to write to, so this comes first. With no mask set it makes
  // every pixel opaque, and the next line then clears just one, at 1, 1.
  cutOut.InitAlpha();
  cutOut.SetAlpha(1, 1, 0);
  WriteFile(dir / "f0.png", SavedBytes(cutOut, wxBITMAP_TYPE_PNG));
  Browse(dir.path());
  // Starts after Browse, so the notice it records must come from Make.
  LogRecorder log;
  Make();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "QTVR Movie was created:\n" + dir.path() + "/output.mov");
  EXPECT_EQ(log.messages,
            std::vector<std::string>{
                "1 image has transparent pixels, 'f0.png', which keep the colour stored under "
                "them; --background COLOR lays them on a colour"});
}

TEST_F(DialogBehaviour, MakeQtvrWritesTheConsolesMovieAndConfirms) {
  ScopedTempDir dir;
  MakeImages(dir, 6);
  Browse(dir.path());
  SetSpin(Rows(), 2);

  Make();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "QTVR Movie was created:\n" + dir.path() + "/output.mov");
  // Read before the second Make prints its own lines, so the text is that of one conversion.
  EXPECT_EQ(StreamText(console),
            "Loading: f0.png\nLoading: f1.png\nLoading: f2.png\n"
            "Loading: f3.png\nLoading: f4.png\nLoading: f5.png\n"
            "\nMAKE QTVR COMPLETE\n\n");
  const std::string made = ReadFile(dir / "output.mov");

  Make();  // again: the same file, written the same way
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1], prompts.messages[0]);
  EXPECT_EQ(ReadFile(dir / "output.mov"), made);

  // The console run writes over output.mov in the same directory, so the dialog's bytes had to be
  // kept in made beforehand. From here on the name console means the movie's bytes and hides the
  // fixture's stream.
  const std::string console = ConsoleMovie(dir.path(), 2);
  // Keeps two empty or very short files from passing as equal movies.
  ASSERT_GT(made.size(), 1000u);
  // Compared inside EXPECT_TRUE so that a failure prints the sentence and not the bytes of both
  // movies.
  EXPECT_TRUE(made == console) << "the dialog's movie differs from the console's";
  EXPECT_EQ(ListDir(dir.path()).size(), 7u) << "six images and output.mov, nothing else";
}

TEST_F(DialogBehaviour, MakeQtvrStoresTheFramesInFlippedOrder) {
  const struct {
    const char* name;
    bool pan;
    bool tilt;
    std::vector<int> order;  // the source image of each frame of a 2 x 3 matrix
  } cases[] = {{"Flip Pan", true, false, {2, 1, 0, 5, 4, 3}},
               {"Flip Tilt", false, true, {3, 4, 5, 0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second directory gets the photos renamed into flipped order: for Flip Pan order[0] is 2,
    // so g0.png is a copy of f2.png. The console converts it without a flip, and the result must
    // equal the dialog's flipped movie.
    ScopedTempDir dir, arranged;
    const auto paths = MakeImages(dir, 6);
    // The same images, already in the order the flip gives them.
    for (int i = 0; i < 6; ++i)
      WriteFile(arranged / ("g" + std::to_string(i) + ".png"), ReadFile(paths[c.order[i]]));
    // Browse clears the flips left by the previous case and puts Rows back to 1, so a case must
    // set its own values after it.
    Browse(dir.path());
    SetSpin(Rows(), 2);
    Tick(FlipPan(), c.pan);
    Tick(FlipTilt(), c.tilt);
    Make();
    // Guards back(), which must not be called on an empty vector. Messages pile up over the cases,
    // so the last one belongs to this case.
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages.back(), "QTVR Movie was created:\n" + dir.path() + "/output.mov");
    EXPECT_TRUE(ReadFile(dir / "output.mov") == ConsoleMovie(arranged.path(), 2));
  }
}

TEST_F(DialogBehaviour, FailuresShowABoxNamingTheFileInsteadOfSuccess) {
  ScopedTempDir dir;
  MakeImages(dir, 6);
  // The name passes the filter, so Browse counts the file among the six; it fails only when Make
  // loads it.
  WriteFile(dir / "f3.png", "this is not a picture");
  WriteFile(dir / "output.mov", "an earlier movie");
  Browse(dir.path());
  SetSpin(Rows(), 2);

  Make();
  ASSERT_EQ(prompts.messages.size(), 1u);
  const wxString box = prompts.messages[0];
  EXPECT_TRUE(box.StartsWith("The QTVR movie was not created:\n")) << box;
  EXPECT_NE(box.Find(wxString::FromUTF8(dir / "f3.png")), wxNOT_FOUND) << box;
  EXPECT_EQ(box.Find("QTVR Movie was created"), wxNOT_FOUND) << box;
  const std::string printed = StreamText(console);
  // The name is printed even for the file that cannot be read, so the console shows how far the
  // conversion came.
  EXPECT_NE(printed.find("Loading: f3.png\n"), std::string::npos);
  EXPECT_EQ(printed.find("MAKE QTVR COMPLETE"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "output.mov"), "an earlier movie");
  EXPECT_EQ(ListDir(dir.path()).size(), 7u) << "no partial output left behind";
}

TEST_F(DialogBehaviour, MakeQtvrRefusesRowsThatDoNotDivideAndAnEmptyDialog) {
  // No directory has been chosen yet, so Make stops for want of images while Rows stands at its
  // starting value of 1.
  Make();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0],
            "No supported images found in the given directory (png|bmp|jpg|gif|tif|tga|xpm)!");

  ScopedTempDir dir;
  MakeImages(dir, 6);
  Browse(dir.path());
  SetSpin(Rows(), 4);
  Make();
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1],
            "Number of rows is not a valid divisor for the number of images in the given "
            "directory!");
  // Both refusals come before any image is loaded, so neither click has printed a line.
  EXPECT_EQ(StreamText(console), "") << "nothing was loaded";
  EXPECT_FALSE(Exists(dir / "output.mov"));
}

}  // namespace
}  // namespace ovix::test
