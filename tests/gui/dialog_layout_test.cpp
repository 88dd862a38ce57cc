// The main dialog as it stands once built: its controls, their texts,
// values, fonts and state, and how its layout grows.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/main_dialog.h"
#include "gui_support.h"
#include "gui/scripted_prompts.h"

namespace ovix::test {
namespace {

using Dialog = qtvrGUIDialog;

// Builds a fresh dialog for each test without showing it. Tests about sizes or the focus call Show
// and Settle themselves, since the layout and the focus count only once the window's events have
// been handled.
class DialogLayout : public testing::Test {
 protected:
  template <typename T>
  T* Control(long id) {
    // A missing id gives two failures, because dynamic_cast turns a null pointer into null. Both
    // checks are EXPECT, as the function returns a value, so the caller may get null and should
    // assert before using the pointer.
    wxWindow* window = dialog.FindWindow(id);
    EXPECT_NE(window, nullptr) << "no control with id " << id;
    T* control = dynamic_cast<T*>(window);
    EXPECT_NE(control, nullptr) << "control " << id << " has the wrong class";
    return control;
  }

  // Declared before dialog, which takes it when it is built.
  ScriptedPrompts prompts;
  Dialog dialog{nullptr, wxID_ANY, prompts};
};

TEST_F(DialogLayout, ControlsHaveTheirIdsInOrderAndTheirNames) {
  const struct {
    long id;
    const char* name;
    // wxWidgets' run-time class record. IsKindOf compares against it and accepts derived classes
    // too.
    wxClassInfo* kind;
  } controls[] = {
      {Dialog::ID_TEXTCTRL1, "ID_TEXTCTRL1", wxCLASSINFO(wxTextCtrl)},
      {Dialog::ID_BUTTON1, "ID_BUTTON1", wxCLASSINFO(wxButton)},
      {Dialog::ID_HTMLWINDOW1, "ID_HTMLWINDOW1", wxCLASSINFO(wxHtmlWindow)},
      {Dialog::ID_SPINCTRL2, "ID_SPINCTRL2", wxCLASSINFO(wxSpinCtrl)},
      {Dialog::ID_STATICTEXT2, "ID_STATICTEXT2", wxCLASSINFO(wxStaticText)},
      {Dialog::ID_SPINCTRL1, "ID_SPINCTRL1", wxCLASSINFO(wxSpinCtrl)},
      {Dialog::ID_STATICTEXT1, "ID_STATICTEXT1", wxCLASSINFO(wxStaticText)},
      {Dialog::ID_CHECKBOX1, "ID_CHECKBOX1", wxCLASSINFO(wxCheckBox)},
      {Dialog::ID_CHECKBOX2, "ID_CHECKBOX2", wxCLASSINFO(wxCheckBox)},
      {Dialog::ID_BUTTON3, "ID_BUTTON3", wxCLASSINFO(wxButton)},
      {Dialog::ID_TEXTCTRL2, "ID_TEXTCTRL2", wxCLASSINFO(wxTextCtrl)},
      {Dialog::ID_BUTTON2, "ID_BUTTON2", wxCLASSINFO(wxButton)},
      // Beside the layout: the settings, and the web page.
      {Dialog::ID_BUTTON4, "ID_BUTTON4", wxCLASSINFO(wxButton)},
      {Dialog::ID_CHECKBOX3, "ID_CHECKBOX3", wxCLASSINFO(wxCheckBox)},
  };
  // Zero marks the first entry, which has no predecessor. Each later id must be exactly one
  // higher, so the order of the table is part of the check, and a control added in between has to
  // be entered at its own place.
  long previous = 0;
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    if (previous != 0) {
      EXPECT_EQ(c.id, previous + 1) << "ids come from the allocator in this order";
    }
    previous = c.id;
    wxWindow* window = dialog.FindWindow(c.id);
    // Fatal, because the next lines use the pointer.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetName(), c.name);
    EXPECT_TRUE(window->IsKindOf(c.kind));
    // Every listed control is a direct child of the dialog and not of a static box. The tests that
    // walk GetChildren() depend on this to reach them.
    EXPECT_EQ(window->GetParent(), &dialog);
  }
  // The leading space is part of the title; the program test finds the window by exactly this
  // text.
  EXPECT_EQ(dialog.GetTitle(), " ovixGUI");
  EXPECT_EQ(dialog.GetName(), "wxID_ANY");
  for (long style :
       {wxCAPTION, wxSYSTEM_MENU, wxCLOSE_BOX, wxMINIMIZE_BOX, wxMAXIMIZE_BOX, wxRESIZE_BORDER})
    EXPECT_TRUE(dialog.HasFlag(style)) << "style bit " << style;
}

TEST_F(DialogLayout, StartsEmptyWithRowsOneAndTheHelpHidden) {
  auto* directory = Control<wxTextCtrl>(Dialog::ID_TEXTCTRL1);
  auto* images = Control<wxSpinCtrl>(Dialog::ID_SPINCTRL2);
  auto* rows = Control<wxSpinCtrl>(Dialog::ID_SPINCTRL1);
  auto* flipPan = Control<wxCheckBox>(Dialog::ID_CHECKBOX1);
  auto* flipTilt = Control<wxCheckBox>(Dialog::ID_CHECKBOX2);
  auto* help = Control<wxTextCtrl>(Dialog::ID_TEXTCTRL2);
  auto* preview = Control<wxHtmlWindow>(Dialog::ID_HTMLWINDOW1);
  // Stops the test if any control is missing, since everything below uses these pointers.
  ASSERT_TRUE(directory && images && rows && flipPan && flipTilt && help && preview);

  EXPECT_EQ(directory->GetValue(), "");
  EXPECT_FALSE(directory->IsEnabled());
  EXPECT_EQ(images->GetValue(), 0);
  EXPECT_EQ(images->GetMin(), 0);
  EXPECT_EQ(images->GetMax(), 100);
  EXPECT_FALSE(images->IsEnabled());
  EXPECT_EQ(rows->GetValue(), 1);
  EXPECT_EQ(rows->GetMin(), 1);
  // 100 is only the starting limit. Browse replaces it with the number of images found, for
  // example 6.
  EXPECT_EQ(rows->GetMax(), 100);
  EXPECT_TRUE(rows->IsEnabled());
  EXPECT_FALSE(flipPan->GetValue());
  EXPECT_FALSE(flipTilt->GetValue());
  EXPECT_FALSE(Control<wxCheckBox>(Dialog::ID_CHECKBOX3)->GetValue()) << "no web page by default";
  EXPECT_EQ(preview->ToText(), "");
  // The same minimum that the help toggle must leave in place.
  EXPECT_EQ(preview->GetMinSize(), wxSize(480, 240));
  EXPECT_FALSE(help->IsShown());
  EXPECT_FALSE(help->IsEnabled());
  ASSERT_NE(dialog.HelpBox(), nullptr);
  EXPECT_FALSE(dialog.HelpBox()->IsShown()) << "the help box hides with its text";
  EXPECT_TRUE(dialog.ImagePaths().empty());
  EXPECT_EQ(dialog.ImageCount(), 0u);

  const struct {
    long id;
    const char* label;
  } labels[] = {{Dialog::ID_BUTTON1, "Browse..."},
                {Dialog::ID_STATICTEXT2, "Images"},
                {Dialog::ID_STATICTEXT1, "Rows"},
                {Dialog::ID_CHECKBOX1, "Flip Pan"},
                {Dialog::ID_CHECKBOX2, "Flip Tilt"},
                {Dialog::ID_BUTTON3, ">>"},
                {Dialog::ID_BUTTON2, "Make QTVR"},
                {Dialog::ID_BUTTON4, "Settings..."},
                {Dialog::ID_CHECKBOX3, "Also make a web page"}};
  for (const auto& l : labels) EXPECT_EQ(dialog.FindWindow(l.id)->GetLabel(), l.label) << l.label;

  // The boxes are not in the id table, so they are found by class among the children. Children are
  // kept in order of creation, so the comparison fixes that order as well as the labels.
  std::vector<wxString> boxes;
  for (wxWindow* child : dialog.GetChildren())
    if (auto* box = dynamic_cast<wxStaticBox*>(child)) boxes.push_back(box->GetLabel());
  EXPECT_EQ(boxes, (std::vector<wxString>{"Working Directory", "Content", "Help"}));
}

TEST_F(DialogLayout, HelpTextIsExactAndFontsAreSet) {
  auto* help = Control<wxTextCtrl>(Dialog::ID_TEXTCTRL2);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetValue(),
            "ovix converts images to a quicktime vr object movie\n"
            "\n"
            "Usage: ovix.exe [path rows]\n"
            "\n"
            "ovix.exe - without parameters, starting in GUI mode\n"
            "         - with paramaters, starting in console mode\n"
            "path     - path to a directory that contains the images\n"
            "rows     - number of rows used for image matrix creation");
  EXPECT_TRUE(help->HasFlag(wxTE_MULTILINE));
  // Without wrapping, each line of the usage text stays whole; together with the fixed-width font
  // this keeps its columns aligned.
  EXPECT_TRUE(help->HasFlag(wxTE_DONTWRAP));
  const wxFont helpFont = help->GetFont();
  EXPECT_EQ(helpFont.GetPointSize(), 8);
  EXPECT_TRUE(helpFont.IsFixedWidth()) << "the help is laid out in columns";

  const wxFont toggle = dialog.FindWindow(Dialog::ID_BUTTON3)->GetFont();
  EXPECT_EQ(toggle.GetPointSize(), 8);
  EXPECT_EQ(toggle.GetWeight(), wxFONTWEIGHT_NORMAL);
  const wxFont make = dialog.FindWindow(Dialog::ID_BUTTON2)->GetFont();
  EXPECT_EQ(make.GetPointSize(), 10);
  EXPECT_EQ(make.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(make.GetStyle(), wxFONTSTYLE_NORMAL);
  EXPECT_FALSE(make.GetUnderlined());
}

TEST_F(DialogLayout, MakeQtvrHasTheFocusOnceShown) {
  dialog.Show();
  // The focus settles only through the events that follow Show, so FindFocus is asked after an
  // explicit wait.
  Settle(300);
  EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(Dialog::ID_BUTTON2));
}

TEST_F(DialogLayout, NoControlIsClippedAndTheFirstSizeIsTheSmallest) {
  dialog.Show();
  Settle();
  for (wxWindow* child : dialog.GetChildren()) {
    // The help text and its box start hidden and take no part in the layout, so their sizes say
    // nothing.
    if (!child->IsShown()) continue;
    const wxSize size = child->GetSize();
    // The best size is what a control needs to show its content in full. Anything smaller would
    // cut off a label or a value.
    const wxSize best = child->GetBestSize();
    EXPECT_GE(size.x, best.x) << child->GetName() << " is narrower than it needs";
    EXPECT_GE(size.y, best.y) << child->GetName() << " is lower than it needs";
  }
  const wxSize first = dialog.GetSize();
  EXPECT_EQ(dialog.GetMinSize(), first);
  // Asks for 100 pixels less in each direction; the minimum size, equal to the first size, must
  // win over the request.
  dialog.SetSize(first.x - 100, first.y - 100);
  Settle();
  EXPECT_EQ(dialog.GetSize(), first) << "the dialog cannot shrink below its first size";
}

TEST_F(DialogLayout, ExtraRoomGoesToTheFieldThePreviewAndNothingElse) {
  dialog.Show();
  Settle();
  const long fixed[] = {Dialog::ID_BUTTON1,   Dialog::ID_SPINCTRL2, Dialog::ID_SPINCTRL1,
                        Dialog::ID_CHECKBOX1, Dialog::ID_CHECKBOX2, Dialog::ID_BUTTON3,
                        Dialog::ID_BUTTON2,   Dialog::ID_BUTTON4,   Dialog::ID_CHECKBOX3};
  wxWindow* field = dialog.FindWindow(Dialog::ID_TEXTCTRL1);
  wxWindow* preview = dialog.FindWindow(Dialog::ID_HTMLWINDOW1);
  wxWindow* toggle = dialog.FindWindow(Dialog::ID_BUTTON3);
  wxWindow* make = dialog.FindWindow(Dialog::ID_BUTTON2);
  // before[i] belongs to fixed[i], so both are walked in the same order here and in the comparison
  // below.
  std::vector<wxSize> before;
  for (long id : fixed) before.push_back(dialog.FindWindow(id)->GetSize());
  const wxSize fieldBefore = field->GetSize();
  const wxSize previewBefore = preview->GetSize();
  const wxRect toggleBefore = toggle->GetRect();
  const wxSize dialogBefore = dialog.GetSize();

  // The two amounts differ so that each can be told apart: the 200 go to the width of the field
  // and of the preview, the 150 only to the height of the preview.
  dialog.SetSize(dialogBefore.x + 200, dialogBefore.y + 150);
  Settle();
  // Fatal, because the differences below mean nothing if the window did not get the size it asked
  // for.
  ASSERT_EQ(dialog.GetSize(), wxSize(dialogBefore.x + 200, dialogBefore.y + 150));
  EXPECT_EQ(field->GetSize(), wxSize(fieldBefore.x + 200, fieldBefore.y));
  EXPECT_EQ(preview->GetSize(), wxSize(previewBefore.x + 200, previewBefore.y + 150));
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(dialog.FindWindow(fixed[i])->GetSize(), before[i])
        << dialog.FindWindow(fixed[i])->GetName() << " keeps its size";
  EXPECT_EQ(toggle->GetPosition().x, toggleBefore.x) << ">> stays at the left";
  // The toggle stands below the preview, which takes all of the added height, so it moves down by
  // the full 150.
  EXPECT_EQ(toggle->GetPosition().y, toggleBefore.y + 150) << ">> follows the grown content";
  // Child positions are relative to the client area, so the centre is worked out from the client
  // size and not from the outer size with its frame.
  const wxRect client(dialog.GetClientSize());
  const wxRect m = make->GetRect();
  // Halving whole pixels drops a remainder for odd widths, so the two centres may differ by one.
  EXPECT_LE(std::abs((m.x + m.width / 2) - client.width / 2), 1) << "Make QTVR stays centred";
  const wxRect options = dialog.FindWindow(Dialog::ID_SPINCTRL2)->GetRect();
  // Within 20 pixels of the preview's top edge counts as the top. Options centred along the grown
  // height would lie well below that.
  EXPECT_LT(options.y, preview->GetRect().y + 20) << "the options stay at the top of the content";
}

}  // namespace
}  // namespace ovix::test
