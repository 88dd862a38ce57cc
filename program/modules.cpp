#include "program/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace ovix {

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<std::string> ModuleFolders(const std::string& programFolder) {
  return {programFolder + "/" OVIX_MODULES_FROM_PROGRAMS, programFolder + "/modules"};
}

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

const void* LoadModuleTable(const std::string& file, std::string* reason) {
  // Modules may be asked for from several threads (a frame worker meeting
  // the first frame that needs one).
  static std::mutex mutex;
  static std::map<std::string, const void*> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto found = loaded.find(file); found != loaded.end()) return found->second;

  const std::string programFolder = ProgramFolder();
  if (programFolder.empty()) {
    *reason = "the program's own file cannot be found (/proc/self/exe cannot be read)";
    return nullptr;
  }
  const std::vector<std::string> folders = ModuleFolders(programFolder);
  std::string path;
  for (const std::string& folder : folders) {
    if (IsFile(folder + "/" + file)) {
      path = folder + "/" + file;
      break;
    }
  }
  if (path.empty()) {
    *reason = file + " is in none of the folders " + folders[0] + " and " + folders[1];
    return nullptr;
  }
  // Every symbol is bound now, so that a module that does not fit the program
  // is refused here, with the loader's words, rather than failing later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    *reason = error != nullptr ? error : path + " cannot be loaded";
    return nullptr;
  }
  using Entry = const void* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kModuleEntry));
  if (entry == nullptr) {
    *reason = path + " has no entry point " + kModuleEntry;
    dlclose(handle);
    return nullptr;
  }
  const void* table = entry();
  loaded.emplace(file, table);
  return table;
}

}  // namespace ovix
