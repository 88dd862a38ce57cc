#pragma once
// What only some runs need is a module, loaded the first time a run needs it:
// the dialog, the toolkit's image decoders, the video decoders. A module is a
// shared object with one C entry point, `ovix_module`, that returns a table of
// functions whose first member is the table's version. A module carries only
// its own code: what it shares with the program (the stop token, the decode
// budget, the decoder of the other formats, and every room below it) it
// resolves from the program, which exports them, so that each exists once.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix {

/// The name of every module's entry point: a C function taking nothing and
/// returning its table (`const void* ovix_module(void)`).
constexpr const char kModuleEntry[] = "ovix_module";

/// The folders that modules are looked for in, in order, from the folder
/// `programFolder` that holds the program's file: where an install puts them
/// (../LIBDIR/ovix, as GNUInstallDirs names LIBDIR), then where the build tree
/// puts them (modules, beside the programs).
std::vector<std::string> ModuleFolders(const std::string& programFolder);

/// The folder of the running program's file, as /proc/self/exe names it;
/// empty when it cannot be read.
std::string ProgramFolder();

/// Loads the module `file` (as "ovix-dialog.so") from the first of
/// ModuleFolders(ProgramFolder()) that holds it, once: later calls return the
/// same table. A module stays loaded until the process ends, since the
/// toolkit keeps pointers into the code of those that use it. The table, or
/// null with the reason.
const void* LoadModuleTable(const std::string& file, std::string* reason);

/// LoadModuleTable for a module whose table is a `Table`, checked to be of
/// `version`.
template <class Table>
const Table* LoadModule(const std::string& file, std::uint32_t version, std::string* reason) {
  const auto* table = static_cast<const Table*>(LoadModuleTable(file, reason));
  if (table == nullptr) return nullptr;
  if (table->version != version) {
    *reason = file + " is of version " + std::to_string(table->version) +
              ", and this program needs version " + std::to_string(version);
    return nullptr;
  }
  return table;
}

}  // namespace ovix
