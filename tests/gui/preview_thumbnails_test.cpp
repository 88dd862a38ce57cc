// The preview's thumbnails in the dialog: what each cell shows as the pane
// draws it, the files the conversion refuses, the decodes a new layout does
// not repeat, and Browse replacing a directory still being loaded. The
// thumbnail makers wait at gates that the tests open, so each test orders the
// workers against what it checks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/html/htmlwin.h>
#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "gui/main_dialog.h"
#include "gui/preview_page.h"
#include "gui/scripted_prompts.h"
#include "gui/thumbnail_view.h"
#include "gui_support.h"
#include "support/fixtures.h"
#include "support/gate.h"
#include "support/image_bytes.h"
#include "support/text_cases.h"
#include "toolkit/toolkit_support.h"

namespace ovix::test {
namespace {

using Dialog = qtvrGUIDialog;

// A strong colour of its own for each image, far from the greys of the
// placeholders.
wxColour Tint(int i) {
  static const unsigned char kLevels[] = {0x10, 0x80, 0xF0};
  static const int kColours[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20, 21, 23};
  const int k = kColours[i % 18];
  return wxColour(kLevels[k % 3], kLevels[k / 3 % 3], kLevels[k / 9 % 3]);
}

// Writes a picture of one colour to `path`, whatever bytes its name holds.
void WriteTinted(const std::string& path, int tint, wxBitmapType type = wxBITMAP_TYPE_PNG) {
  wxImage image(64, 48);
  const wxColour c = Tint(tint);
  image.SetRGB(wxRect(0, 0, 64, 48), c.Red(), c.Green(), c.Blue());
  const std::string staging = path.substr(0, path.rfind('/') + 1) + "staging";
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(staging), type));
  ASSERT_EQ(std::rename(staging.c_str(), path.c_str()), 0) << path;
}

bool Near(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) < 12 && std::abs(a.Green() - b.Green()) < 12 &&
         std::abs(a.Blue() - b.Blue()) < 12;
}

// What the pane shows in each cell, in page order: the tint an image shows
// ("tint N"), "refused" or "pending".
std::vector<std::string> DrawnCells(wxHtmlWindow* pane, int tints = 18) {
  const DrawnPage page = DrawPage(pane);
  std::vector<std::string> cells;
  for (const wxPoint& corner : page.pictures) {
    wxColour colour;
    switch (ReadPicture(page.image, corner, &colour)) {
      case Picture::kRefused:
        cells.push_back("refused");
        break;
      case Picture::kPending:
        cells.push_back("pending");
        break;
      case Picture::kImage: {
        std::string seen = "colour " + colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
        for (int t = 0; t < tints; ++t)
          if (Near(colour, Tint(t))) seen = "tint " + std::to_string(t);
        cells.push_back(seen);
      }
    }
  }
  return cells;
}

std::vector<std::string> TintCells(const std::vector<int>& tints) {
  std::vector<std::string> cells;
  for (int t : tints) cells.push_back("tint " + std::to_string(t));
  return cells;
}

class PreviewThumbnails : public testing::Test {
 protected:
  PreviewThumbnails() {
    dialog.SetConsole(console);
    dialog.SetThumbnailOptions({}, Stepping());
  }
  ~PreviewThumbnails() override { std::fclose(console); }

  wxWindow* Window(long id) { return dialog.FindWindow(id); }
  wxHtmlWindow* Preview() { return static_cast<wxHtmlWindow*>(Window(Dialog::ID_HTMLWINDOW1)); }

  void Browse(const std::string& directory) {
    prompts.WillPick(wxString::FromUTF8(directory));
    Click(Window(Dialog::ID_BUTTON1));
  }
  void WaitForThumbnails() {
    SettleUntil([this] { return dialog.Thumbnails().Complete(); });
  }
  // Makes thumbnails as the dialog does, counting them; with a gate, each
  // waits there first. One asked for on the window's own thread is counted
  // apart and made at once: waiting there would hang the test.
  void CountDecodes(Gate* gate = nullptr) {
    ThumbnailStore::Options options;
    options.maker = [this, gate](const std::string& path, Bytes* rgb, std::string* reason) {
      if (wxThread::IsMain())
        ++onWindowThread;
      else if (gate != nullptr)
        gate->Pass();
      ++decodes;
      return MakeThumbnail(path, rgb, reason);
    };
    dialog.SetThumbnailOptions(std::move(options), Stepping());
  }

  // A clock that has moved on by a refresh interval whenever it is read: each
  // arrival sets the page at once, and no test waits for the view's timer.
  std::function<std::chrono::steady_clock::time_point()> Stepping() {
    return [this] { return time += ThumbnailView::kRefreshInterval; };
  }

  std::chrono::steady_clock::time_point time;
  std::atomic<int> decodes{0};
  std::atomic<int> onWindowThread{0};
  ScriptedPrompts prompts;
  std::FILE* console = std::tmpfile();
  Dialog dialog{nullptr, wxID_ANY, prompts};
};

TEST_F(PreviewThumbnails, FilesTheConversionRefusesAreMarkedAndTheWindowAnswers) {
  InitToolkitOnce();
  ScopedTempDir dir;
  WriteTinted(dir / "v0.png", 0);
  ASSERT_EQ(mkfifo((dir / "v1.jpg").c_str(), 0600), 0);
  WriteFile(dir / "v2.png", DeclaringFile(Format::kPng, 60000, 60000, 4000));
  std::string crashing = EncodeGif(DrawFrame(40, 30, 5));
  crashing[791] = 100;  // the LZW code size that ran the toolkit's decoder past its table
  WriteFile(dir / "v3.gif", crashing);
  WriteFile(dir / "v4.jpg", "");
  ASSERT_EQ(symlink((dir / "gone.jpg").c_str(), (dir / "v5.jpg").c_str()), 0);
  WriteTinted(dir / "v6.jpg", 6, wxBITMAP_TYPE_JPEG);
  LogRecorder log;
  Gate gate;
  CountDecodes(&gate);

  // Browse returns with every thumbnail still held at the gate, and the page
  // shows a placeholder for each: no image is read on the window's thread.
  Browse(dir.path());
  EXPECT_EQ(dialog.ImageCount(), 7u);
  EXPECT_EQ(onWindowThread, 0) << "Browse made thumbnails on the window's thread";
  EXPECT_EQ(decodes, 0);
  EXPECT_EQ(DrawnCells(Preview()), std::vector<std::string>(7, "pending"));
  EXPECT_TRUE(log.messages.empty());
  gate.Open();
  WaitForThumbnails();
  EXPECT_EQ(DrawnCells(Preview()),
            (std::vector<std::string>{"tint 0", "refused", "refused", "refused", "refused",
                                      "refused", "tint 6"}));
  ASSERT_EQ(log.messages.size(), 5u);
  const char* reasons[] = {"not a regular file", "60000", "LZW code size of 100", "empty",
                           "No such file"};
  for (int i = 0; i < 5; ++i) {
    const std::string& message = log.messages[i];
    EXPECT_EQ(message.find("cannot show image '" + dir / ("v" + std::to_string(i + 1))), 0u)
        << message;
    EXPECT_NE(message.find(reasons[i]), std::string::npos) << message;
  }

  Click(Window(Dialog::ID_BUTTON2));
  ASSERT_EQ(prompts.messages.size(), 1u);
  const std::string box = prompts.messages[0].utf8_string();
  EXPECT_EQ(box.rfind("The QTVR movie was not created:\n", 0), 0u) << box;
  EXPECT_NE(box.find(dir / "v1.jpg"), std::string::npos) << "the first failing file: " << box;
  EXPECT_NE(box.find("not a regular file"), std::string::npos) << box;
}

TEST_F(PreviewThumbnails, TheLogWritesOutControlCharactersInNames) {
  InitToolkitOnce();
  ScopedTempDir dir;
  for (const TextCase& c : TextCases()) WriteFile(dir / (c.bytes + ".jpg"), "");
  LogRecorder log;
  Browse(dir.path());
  WaitForThumbnails();
  ASSERT_EQ(log.messages.size(), TextCases().size());
  for (const TextCase& c : TextCases()) {
    const std::string start = "cannot show image '" + dir / (c.printed + ".jpg'") + ": ";
    EXPECT_EQ(std::count_if(log.messages.begin(), log.messages.end(),
                            [&](const std::string& m) { return m.rfind(start, 0) == 0; }),
              1)
        << c.label;
  }
}

TEST_F(PreviewThumbnails, RowsAndFlipsLayThePageAgainWithoutDecoding) {
  InitToolkitOnce();
  CountDecodes();
  ScopedTempDir dir;
  for (int i = 0; i < 6; ++i) WriteTinted(dir / ("f" + std::to_string(i) + ".png"), i);
  Browse(dir.path());
  WaitForThumbnails();
  EXPECT_EQ(DrawnCells(Preview()), TintCells({0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(decodes, 6);

  SetSpin(Window(Dialog::ID_SPINCTRL1), 2);
  EXPECT_EQ(DrawnCells(Preview()), TintCells({0, 1, 2, 3, 4, 5}));
  Tick(Window(Dialog::ID_CHECKBOX1), true);
  EXPECT_EQ(DrawnCells(Preview()), TintCells({2, 1, 0, 5, 4, 3}));
  Tick(Window(Dialog::ID_CHECKBOX2), true);
  EXPECT_EQ(DrawnCells(Preview()), TintCells({5, 4, 3, 2, 1, 0}));
  SetSpin(Window(Dialog::ID_SPINCTRL1), 4);
  EXPECT_TRUE(DrawnCells(Preview()).empty()) << "the INVALID ROW COUNT page has no pictures";
  SetSpin(Window(Dialog::ID_SPINCTRL1), 3);
  EXPECT_EQ(DrawnCells(Preview()), TintCells({5, 4, 3, 2, 1, 0}));
  EXPECT_TRUE(dialog.Thumbnails().Complete()) << "a new layout started the thumbnails again";
  // Ends the workers, after the thumbnail each may be making.
  dialog.SetThumbnailOptions({}, Stepping());
  EXPECT_EQ(decodes, 6) << "a new layout decoded the images again";
}

TEST_F(PreviewThumbnails, ASecondBrowseWhileLoadingShowsOnlyTheNewDirectory) {
  InitToolkitOnce();
  ScopedTempDir first, second;
  for (int i = 0; i < 40; ++i) WriteTinted(first / ("a" + std::to_string(i) + ".png"), i % 3);
  for (int i = 0; i < 3; ++i) WriteTinted(second / ("b" + std::to_string(i) + ".png"), 10 + i);
  // Each directory's thumbnails wait at a gate of their own.
  Gate firstGate, secondGate;
  std::atomic<int> firstMade{0};
  ThumbnailStore::Options options;
  options.workers = 2;
  options.maker = [&](const std::string& path, Bytes* rgb, std::string* reason) {
    if (path.rfind(first.path(), 0) == 0) {
      ++firstMade;
      firstGate.Pass();
    } else {
      secondGate.Pass();
    }
    return MakeThumbnail(path, rgb, reason);
  };
  dialog.SetThumbnailOptions(std::move(options), Stepping());
  OpenedFiles opened;

  Browse(first.path());
  firstGate.AwaitArrivals(2);  // each worker holds an image of the first directory
  EXPECT_EQ(DrawnCells(Preview()), std::vector<std::string>(40, "pending"));
  Browse(second.path());
  // The two thumbnails of the first directory are finished late; both workers
  // come to the second directory's images only after handing them in.
  firstGate.Open();
  secondGate.AwaitArrivals(2);
  wxTheApp->ProcessPendingEvents();  // what the late thumbnails queued for the window
  EXPECT_EQ(DrawnCells(Preview()), std::vector<std::string>(3, "pending"));
  secondGate.Open();
  WaitForThumbnails();
  EXPECT_EQ(DrawnCells(Preview()), TintCells({10, 11, 12}));
  EXPECT_EQ(firstMade, 2) << "the first directory's thumbnails went on being made";
  // The pane asked first for the first directory's pictures and last for the
  // three of the second: a set of thumbnails of its own, image by image.
  const std::vector<std::string> urls = opened.Take();
  ASSERT_GE(urls.size(), 3u);
  std::uint64_t firstSet = 0, lastSet = 0;
  std::uint32_t index = 0;
  ASSERT_TRUE(ParseThumbnailUrl(urls.front(), &firstSet, &index)) << urls.front();
  ASSERT_TRUE(ParseThumbnailUrl(urls.back(), &lastSet, &index)) << urls.back();
  EXPECT_NE(lastSet, firstSet) << "the second Browse showed the first directory's set";
  const std::vector<std::string> lastPage(urls.end() - 3, urls.end());
  for (const std::string& url : lastPage) {
    std::uint64_t set = 0;
    EXPECT_TRUE(ParseThumbnailUrl(url, &set, &index) && set == lastSet)
        << url << ": one set of pictures on the last page";
  }
  EXPECT_EQ(ShownImages(lastPage), (std::vector<int>{0, 1, 2}));
}

TEST_F(PreviewThumbnails, ArrivingThumbnailsLeaveThePaneWhereItIsScrolled) {
  InitToolkitOnce();
  ScopedTempDir dir;
  for (int i = 0; i < 20; ++i) WriteTinted(dir / ("f" + std::to_string(i) + ".png"), i);
  Gate gate;
  CountDecodes(&gate);
  dialog.Show();
  Browse(dir.path());
  // The user looks at the end of the row, once the shown pane has its size.
  int x = 0, y = 0;
  SettleUntil([&] {
    Preview()->Scroll(40, 0);
    Preview()->GetViewStart(&x, &y);
    return x > 0;
  });
  EXPECT_EQ(decodes, 0);
  gate.Open();
  WaitForThumbnails();
  int after = 0;
  Preview()->GetViewStart(&after, &y);
  EXPECT_EQ(after, x);
}

TEST_F(PreviewThumbnails, EveryNameShowsItsOwnImage) {
  InitToolkitOnce();
  ScopedTempDir dir;
  const char* names[] = {"views../a b.png", "a./b.png",     ".../dot.png", "..lead.png",
                         "100%.png",        "%2e%2e.png",   "#1.png",      "a&b\"<c>.png",
                         "caf\xc3\xa9.png", "byte\xff.png", "c:d\\e.png"};
  for (const char* folder : {"views..", "a.", "..."}) MakeDirs(dir / folder);
  std::map<std::string, int> tintOf;
  int tint = 0;
  for (const char* name : names) {
    WriteTinted(dir / name, tint);
    tintOf[dir / name] = tint++;
  }

  Browse(dir.path());
  WaitForThumbnails();
  std::vector<int> expected;
  for (const std::string& path : dialog.ImagePaths()) {
    ASSERT_TRUE(tintOf.count(path)) << path;
    expected.push_back(tintOf[path]);
  }
  EXPECT_EQ(DrawnCells(Preview()), TintCells(expected));
}

TEST_F(PreviewThumbnails, ClosingWhileLoadingEndsPromptly) {
  InitToolkitOnce();
  ScopedTempDir dir;
  for (int i = 0; i < 200; ++i) WriteTinted(dir / ("f" + std::to_string(i) + ".png"), 1);
  Gate gate;
  std::atomic<int> made{0};
  auto closing = std::make_unique<Dialog>(nullptr, wxID_ANY, prompts);
  ThumbnailStore::Options options;
  options.workers = 4;
  options.maker = [&](const std::string& path, Bytes* rgb, std::string* reason) {
    ++made;
    gate.Pass();
    return MakeThumbnail(path, rgb, reason);
  };
  // The images in hand are let through once the close has stopped the queue.
  options.onStopping = [&gate] { gate.Open(); };
  closing->SetThumbnailOptions(std::move(options), Stepping());
  prompts.WillPick(wxString::FromUTF8(dir.path()));
  Click(closing->FindWindow(Dialog::ID_BUTTON1));
  gate.AwaitArrivals(4);  // each worker holds an image; 196 wait in the queue
  closing.reset();
  EXPECT_EQ(made, 4) << "closing waited for the images still queued";
}

}  // namespace
}  // namespace ovix::test
