/*
 * Hands the loader a table of two functions: one starts the toolkit and its handlers, the other
 * decodes and relies on that start.
 */
#include "frames/toolkit_module.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "frames/toolkit_decode.h"

namespace ovix {

namespace {

bool StartToolkitDecoders(std::string* reason) {
  if (wxTheApp == nullptr) {
    // Held until the process ends: the decoders work until the last frame.
    static wxInitializer toolkit;
    if (!toolkit.IsOk()) {
      *reason = "the toolkit could not be initialised";
      return false;
    }
    // SetActiveTarget gives back the previous target, now the caller's to delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  wxInitAllImageHandlers();
  CatchToolkitAssertions();
  return true;
}

}  // namespace

}  // namespace ovix

extern "C" __attribute__((visibility("default"))) const void* ovix_module() {
  // Static, so the pointer returned stays valid after the call.
  static const ovix::ToolkitModule table{ovix::kToolkitModuleVersion, ovix::StartToolkitDecoders,
                                         ovix::DecodeWithToolkit};
  return &table;
}
