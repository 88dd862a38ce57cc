// The dialog module's entry point.

#include "gui/dialog_module.h"

#include "gui/dialog_app.h"

extern "C" __attribute__((visibility("default"))) const void* ovix_module() {
  static const ovix::DialogModule table{ovix::kDialogModuleVersion, ovix::RunDialog};
  return &table;
}
