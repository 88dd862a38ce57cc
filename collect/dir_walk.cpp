/*
 * Walks a directory tree depth first, handing each entry to a visitor whose answer steers the
 * walk. Walker reads and sorts a whole listing before it calls the visitor, then recurses through
 * Walk, where false means stop and unwinds every level. The set of visited device and inode pairs
 * is shared by the whole recursion. The recorders append to lists owned by their callers, and
 * ScanImageFiles filters such a list by suffix once the walk is over.
 */
#include "collect/dir_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "collect/natural_order.h"

namespace ovix {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Lets unique_ptr close the stream on the early returns too.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Good for one walk, since m_seen is never cleared. It keeps references, so the visitor and
// options must outlive it.
class Walker {
 public:
  Walker(PathTraverser& visitor, const WalkOptions& options)
      : m_visitor(visitor), m_options(options) {}

  // Returns false when the visitor asked to stop, or the walk was cancelled.
  bool Walk(const std::string& directory) {
    // A large tree must not delay a stop.
    if (m_options.cancelled && m_options.cancelled->load()) return false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir) {
      if (m_options.report)
        m_options.report("Can not enumerate files in directory '" + directory + "'");
      // Any answer but kStop counts as success, so the parent carries on with its next entry.
      return m_visitor.OnOpenError(directory) != WalkAction::kStop;
    }
    struct stat self;
    // Identifies the directory actually opened. If fstat fails, it is still walked but not
    // remembered.
    if (fstat(dirfd(dir.get()), &self) == 0 && !m_seen.insert({self.st_dev, self.st_ino}).second)
      return true;  // reached before, through a link

    // Ends the prefix in a slash without doubling it: "a" and "a/" both become "a/", and "/" stays
    // as it is.
    std::string prefix = directory;
    if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix != "/") prefix += '/';

    std::vector<std::string> subdirectories, files;
    while (const dirent* entry = readdir(dir.get())) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct stat info;
      // Flags of 0 follow symbolic links. An entry that cannot be examined, such as a dangling
      // link, counts as a file.
      const bool isDirectory =
          fstatat(dirfd(dir.get()), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
      (isDirectory ? subdirectories : files).emplace_back(name);
    }
    // Closed before recursing, so a deep tree does not hold one open descriptor per level.
    dir.reset();
    std::sort(subdirectories.begin(), subdirectories.end(), NaturalLess);
    std::sort(files.begin(), files.end(), NaturalLess);

    for (const std::string& name : subdirectories) {
      const std::string path = prefix + name;
      struct stat info;
      // Checked before OnDir so the visitor is not told of a directory already walked. One it
      // skipped is not in m_seen and may be offered again through another link.
      if (stat(path.c_str(), &info) == 0 && m_seen.count({info.st_dev, info.st_ino})) continue;
      const WalkAction action = m_visitor.OnDir(path);
      if (action == WalkAction::kStop) return false;
      if (action == WalkAction::kContinue && !Walk(path)) return false;
    }
    // For a file, kSkip has the same effect as kContinue.
    for (const std::string& name : files)
      if (m_visitor.OnFile(prefix + name) == WalkAction::kStop) return false;
    return true;
  }

 private:
  PathTraverser& m_visitor;
  const WalkOptions& m_options;
  std::set<FileId> m_seen;
};

constexpr const char* kImageSuffixes[] = {".png", ".bmp", ".jpg", ".gif", ".tif", ".tga", ".xpm"};

}  // namespace

WalkAction FileRecorder::OnFile(const std::string& path) {
  m_files.push_back(path);
  return WalkAction::kContinue;
}
WalkAction FileRecorder::OnDir(const std::string&) { return WalkAction::kContinue; }

WalkAction DirectoryRecorder::OnFile(const std::string&) { return WalkAction::kContinue; }
WalkAction DirectoryRecorder::OnDir(const std::string& path) {
  m_directories.push_back(path);
  return WalkAction::kContinue;
}

WalkAction EntryRecorder::OnFile(const std::string& path) {
  m_entries.push_back(path);
  return WalkAction::kContinue;
}
WalkAction EntryRecorder::OnDir(const std::string& path) {
  m_entries.push_back(path);
  return WalkAction::kContinue;
}

void TraverseDirectory(const std::string& directory, PathTraverser& visitor,
                       const WalkOptions& options) {
  // The result is dropped, so callers cannot tell a stopped or cancelled walk from a complete one.
  Walker(visitor, options).Walk(directory);
}

bool HasImageSuffix(const std::string& path) {
  for (const char* suffix : kImageSuffixes) {
    const std::size_t n = std::strlen(suffix);
    // The length test comes first because size() - n would wrap for a shorter path. For "a.jpg"
    // the comparison starts at 1.
    if (path.size() >= n && path.compare(path.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

PathList ScanImageFiles(const std::string& directory, const WalkOptions& options) {
  PathList paths;
  FileRecorder visitor(paths);
  TraverseDirectory(directory, visitor, options);
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [](const std::string& p) { return !HasImageSuffix(p); }),
              paths.end());
  return paths;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ovix
