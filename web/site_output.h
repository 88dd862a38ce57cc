#pragma once
// The exported site being written into its output directory, which is used
// as it is: the directory itself, its mode, owner and mount stay. The files
// are written into a hidden staging directory inside it, held by a lock
// (flock) for as long as the export lives. The commit then renames the
// export's own folder into place, then each entry file, index.html last, so
// that each entry file always names only files that are whole: the rename
// of index.html decides that the new page is there. Only then does the
// folder that the old page named go. No other file is touched.
//
// A killed export leaves its staging behind, unlocked; the next export into
// the same directory removes it, and settles a commit it broke off.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ovix {

/// Told each step of writing a site as it is done ("staged", "wrote NAME",
/// "flushed", "moved NAME", "removed NAME"), from whichever thread did it: a
/// seam for tests that stop the export at each step.
using SiteSteps = std::function<void(const std::string& step)>;

class SiteOutput {
 public:
  /// Opens `outDir` (creating it when it is missing), removes the staging
  /// that killed exports left in it, and creates this export's staging.
  /// Fails with a message naming the directory and the reason when `outDir`
  /// is not a directory, when it holds files and `replace` is false, or when
  /// nothing can be created in it. While another export holds the
  /// directory's lock it waits, until `stop` (unless null) is set: then it
  /// fails with `*stopped` set.
  static std::unique_ptr<SiteOutput> Create(const std::string& outDir, bool replace,
                                            std::string* err, SiteSteps steps = {},
                                            const std::atomic<bool>* stop = nullptr,
                                            bool* stopped = nullptr);
  /// Unless committed: removes the staging and everything in it, and a
  /// directory that Create made.
  ~SiteOutput();
  SiteOutput(const SiteOutput&) = delete;
  SiteOutput& operator=(const SiteOutput&) = delete;

  /// Writes `bytes` to `name` ("index.html", "ovix-<id>/640/0001.jpg") in the
  /// staging, creating its folders. Safe to call from several threads for
  /// different names. False with a message naming the file and the reason.
  bool Write(const std::string& name, std::string_view bytes, std::string* err);

  /// Flushes every file to disk and moves them into the output directory:
  /// first the folders (the export's own), then the files in the order they
  /// were written, except index.html, which comes last. Then removes the
  /// export folder that the old ovix-viewer.js named. When `stop` is set
  /// before the first rename, nothing is moved and the commit fails with
  /// `*stopped` set; once the first rename is done, the commit goes through.
  bool Commit(std::string* err, const std::atomic<bool>* stop = nullptr, bool* stopped = nullptr);

 private:
  SiteOutput(std::string outDir, int directory, bool created, bool replace, SiteSteps steps);
  void Step(const std::string& step) const;

  std::string m_outDir;  // as given, without trailing slashes, for messages
  int m_directory;       // the output directory, open
  int m_staging = -1;    // the staging directory, open and locked
  std::string m_stagingName;
  bool m_created;  // the output directory was made by this export
  bool m_replace;
  bool m_committed = false;
  SiteSteps m_steps;
  std::mutex m_mutex;                      // guards the two lists below while frames are written
  std::vector<std::string> m_names;        // written, in order
  std::vector<std::string> m_directories;  // created inside the staging
};

/// `path` without its trailing slashes; "/" stays "/".
std::string TrimTrailingSlashes(std::string path);

}  // namespace ovix
