#pragma once
// The exported site being written: a hidden directory beside the output
// directory that takes its place only once every file in it is complete. An
// output directory that already holds files keeps every file that the export
// does not write; those it does write are each replaced whole.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ovix {

class SiteOutput {
 public:
  /// Checks `outDir` and creates the hidden directory beside it. Fails with a
  /// message naming the directory and the reason when `outDir` is not a
  /// directory, when it holds files and `replace` is false, or when nothing
  /// can be created beside it.
  static std::unique_ptr<SiteOutput> Create(const std::string& outDir, bool replace,
                                            std::string* err);
  /// Removes the hidden directory and everything in it unless committed.
  ~SiteOutput();
  SiteOutput(const SiteOutput&) = delete;
  SiteOutput& operator=(const SiteOutput&) = delete;

  /// Writes `bytes` to `name` ("index.html", "ovix-<id>/640/0001.jpg") in the
  /// hidden directory, creating its folders. Safe to call from several
  /// threads for different names. False with a message naming the file and
  /// the reason.
  bool Write(const std::string& name, std::string_view bytes, std::string* err);

  /// Flushes every file to disk and moves them into the output directory:
  /// the hidden directory itself when the output directory is missing or
  /// empty, otherwise file by file in the order they were written, except
  /// index.html, which comes last.
  bool Commit(std::string* err);

 private:
  SiteOutput(std::string outDir, std::string target, std::string staging, bool replace);
  bool MoveFilesInto(std::string* err);

  std::string m_outDir;   // as given, for messages
  std::string m_target;   // the output directory, resolved
  std::string m_staging;  // the hidden directory beside it
  bool m_replace;
  bool m_committed = false;
  std::mutex m_mutex;                      // guards the two lists below while frames are written
  std::vector<std::string> m_names;        // written, in order
  std::vector<std::string> m_directories;  // created inside the hidden directory
};

/// `path` without its trailing slashes; "/" stays "/".
std::string TrimTrailingSlashes(std::string path);

}  // namespace ovix
