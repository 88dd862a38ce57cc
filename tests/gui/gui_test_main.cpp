// The dialog tests run inside the toolkit's GUI application, initialised once
// for the whole test program. Listing the tests needs no display.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "support/fixtures.h"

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

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new GuiTestApp);
  wxInitializer toolkit(argc, argv);
  if (!toolkit.IsOk()) {
    std::fprintf(stderr, "The dialog tests need a display: run them under xvfb-run.\n");
    return 1;
  }
  ovix::test::InitToolkitOnce();  // the image handlers
  // The toolkit's log goes to standard error: its GUI log would wait for a
  // person to close its boxes.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  return RUN_ALL_TESTS();
}
