// The dialog tests run inside the toolkit's GUI application, initialised once
// for the whole test program. Listing the tests needs no display; without one
// the program says so and ends with kSkipped, which ctest counts as a skip.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "support/fixtures.h"
#include "toolkit/toolkit_support.h"

namespace {

class GuiTestApp : public wxApp {
 public:
  // Asserts of the toolkit fail the test instead of opening a box.
  void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                       const wxChar* msg) override {
    ADD_FAILURE() << "toolkit assert: " << wxString(cond) << " " << wxString(msg) << " in "
                  << wxString(func) << " at " << wxString(file) << ":" << line;
  }
};

// ctest's SKIP_RETURN_CODE for these tests (the one Automake uses too).
constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new GuiTestApp);
  wxInitializer toolkit(argc, argv);
  if (!toolkit.IsOk()) {
    std::fprintf(stderr,
                 "Skipped: no display could be opened, and the dialog tests need one. "
                 "Run them under xvfb-run, as scripts/test.sh does.\n");
    return kSkipped;
  }
  ovix::test::InitToolkitOnce();  // the image handlers
  // The toolkit's log goes to standard error: its GUI log would wait for a
  // person to close its boxes.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  return RUN_ALL_TESTS();
}
