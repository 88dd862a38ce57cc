#pragma once
// The walk over an image directory tree and the visitors that record it.
//
// Within one directory, subdirectories come first, each with its whole
// subtree, then the directory's own files; entries are in natural name order.
// Paths are byte strings exactly as the file system gives them.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <wx/dir.h>  // wxDirTraverseResult

namespace ovix {

using PathList = std::vector<std::string>;

/// Visitor of a directory walk. Each path is the walked directory's name, '/',
/// and the entry name, repeated down the tree.
class PathTraverser {
 public:
  virtual ~PathTraverser() = default;
  virtual wxDirTraverseResult OnFile(const std::string& path) = 0;
  /// wxDIR_CONTINUE descends into the directory, wxDIR_IGNORE skips it.
  virtual wxDirTraverseResult OnDir(const std::string& path) = 0;
  /// A directory that cannot be listed. wxDIR_IGNORE skips it.
  virtual wxDirTraverseResult OnOpenError(const std::string& path) {
    (void)path;
    return wxDIR_IGNORE;
  }
};

/// Records the files and descends into every directory.
class wxDirTraverserFiles : public PathTraverser {
 public:
  explicit wxDirTraverserFiles(PathList& files) : m_files(files) {}
  wxDirTraverseResult OnFile(const std::string& path) override;
  wxDirTraverseResult OnDir(const std::string& path) override;

 private:
  PathList& m_files;
};

/// Records the directories and descends into each.
class wxDirTraverserDirectories : public PathTraverser {
 public:
  explicit wxDirTraverserDirectories(PathList& directories) : m_directories(directories) {}
  wxDirTraverseResult OnFile(const std::string& path) override;
  wxDirTraverseResult OnDir(const std::string& path) override;

 private:
  PathList& m_directories;
};

/// Records files and directories alike and descends into each directory.
class wxDirTraverserAll : public PathTraverser {
 public:
  explicit wxDirTraverserAll(PathList& entries) : m_entries(entries) {}
  wxDirTraverseResult OnFile(const std::string& path) override;
  wxDirTraverseResult OnDir(const std::string& path) override;

 private:
  PathList& m_entries;
};

struct WalkOptions {
  /// The walk ends early, with what it has found, once this becomes true.
  const std::atomic<bool>* cancelled = nullptr;
  /// Hears the message for each directory that cannot be listed (which is
  /// passed over): "Can not enumerate files in directory 'PATH'".
  std::function<void(const std::string& message)> report;
};

/// Walks `directory`, hidden entries included. A symbolic link to a directory
/// counts as a directory; a directory reached a second time (the same device
/// and inode) is passed over, so the walk always ends.
void TraverseDirectory(const std::string& directory, PathTraverser& visitor,
                       const WalkOptions& options = {});

/// Whether `path` ends in one of the supported image suffixes, compared
/// case-sensitively: .png .bmp .jpg .gif .tif .tga .xpm
bool HasImageSuffix(const std::string& path);

/// The supported image files under `directory`, in walk order.
PathList ScanImageFiles(const std::string& directory, const WalkOptions& options = {});

/// Whether `path` names an existing directory (following symbolic links).
bool IsDirectory(const std::string& path);

}  // namespace ovix
