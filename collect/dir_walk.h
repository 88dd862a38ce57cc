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

namespace ovix {

using PathList = std::vector<std::string>;

/// What a visitor tells the walk after each entry.
enum class WalkAction {
  kContinue,  ///< go on; for a directory, descend into it
  kSkip,      ///< for a directory, go on without descending into it
  kStop,      ///< end the walk
};

/// Visitor of a directory walk. Each path is the walked directory's name, '/',
/// and the entry name, repeated down the tree.
class PathTraverser {
 public:
  virtual ~PathTraverser() = default;
  virtual WalkAction OnFile(const std::string& path) = 0;
  /// WalkAction::kContinue descends into the directory, WalkAction::kSkip skips it.
  virtual WalkAction OnDir(const std::string& path) = 0;
  /// A directory that cannot be listed. WalkAction::kSkip skips it.
  virtual WalkAction OnOpenError(const std::string& path) {
    (void)path;
    return WalkAction::kSkip;
  }
};

/// Records the files and descends into every directory.
class FileRecorder : public PathTraverser {
 public:
  explicit FileRecorder(PathList& files) : m_files(files) {}
  WalkAction OnFile(const std::string& path) override;
  WalkAction OnDir(const std::string& path) override;

 private:
  PathList& m_files;
};

/// Records the directories and descends into each.
class DirectoryRecorder : public PathTraverser {
 public:
  explicit DirectoryRecorder(PathList& directories) : m_directories(directories) {}
  WalkAction OnFile(const std::string& path) override;
  WalkAction OnDir(const std::string& path) override;

 private:
  PathList& m_directories;
};

/// Records files and directories alike and descends into each directory.
class EntryRecorder : public PathTraverser {
 public:
  explicit EntryRecorder(PathList& entries) : m_entries(entries) {}
  WalkAction OnFile(const std::string& path) override;
  WalkAction OnDir(const std::string& path) override;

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

/// Which names the image scan collects.
enum class SuffixCase {
  kLower,  ///< the seven suffixes .png .bmp .jpg .gif .tif .tga .xpm, exactly
  kAny,    ///< those seven and .jpeg .jpe .tiff, each in any case
};

/// Whether `path` ends in one of the supported image suffixes, compared as
/// `suffixCase` says.
bool HasImageSuffix(const std::string& path, SuffixCase suffixCase = SuffixCase::kLower);

/// A file that the scan passed over although its name says it is a photo.
struct SkippedPhoto {
  std::string path;
  /// Whether the program reads its format: its name only has a suffix that
  /// SuffixCase::kLower leaves out (.JPG, .jpeg, .TIFF...). Otherwise it is a
  /// format the program has no decoder for (.webp, .heic, camera raw).
  bool readable = false;
};

/// The supported image files under `directory`, in walk order. With
/// `skipped`, also the photos passed over, in walk order.
PathList ScanImageFiles(const std::string& directory, const WalkOptions& options = {},
                        SuffixCase suffixCase = SuffixCase::kLower,
                        std::vector<SkippedPhoto>* skipped = nullptr);

/// The one line that tells what the scan passed over: the count, up to three
/// names, and what to do; "" when nothing was. Names are as found (the caller
/// prints them as PrintableText does).
std::string SkippedPhotosNote(const std::vector<SkippedPhoto>& skipped, SuffixCase suffixCase);

/// Whether `path` names an existing directory (following symbolic links).
bool IsDirectory(const std::string& path);

}  // namespace ovix
