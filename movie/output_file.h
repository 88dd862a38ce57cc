#pragma once
// The movie file being written: a temporary file beside its final name that is
// renamed over the final name only once it is complete, so the final name
// always holds either the old file or a complete new one.

#include <memory>
#include <string>

namespace ovix {

class OutputFile {
 public:
  /// Creates the temporary file in the directory of `finalPath`.
  static std::unique_ptr<OutputFile> Create(const std::string& finalPath, std::string* err);
  /// Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return m_fd; }
  const std::string& finalPath() const { return m_finalPath; }
  const std::string& temporaryPath() const { return m_temporaryPath; }

  /// Flushes the file to disk, closes it and renames it to its final name.
  bool Commit(std::string* err);

 private:
  OutputFile(int fd, std::string finalPath, std::string temporaryPath);

  int m_fd;
  std::string m_finalPath;
  std::string m_temporaryPath;
  bool m_committed = false;
};

}  // namespace ovix
