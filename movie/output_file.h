#pragma once
// The movie file being written. It is made in the directory of its final name
// and put in place of that name only once it is complete, so the final name
// always holds either the old file or a complete new one.
//
// Where the file system allows it, the file has no name at all until then
// (O_TMPFILE), so that even a killed process leaves nothing behind; elsewhere
// it has a hidden unique name, removed on every way out but SIGKILL.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ovix {

class OutputFile {
 public:
  /// Creates the file in the directory of `finalPath`, without a name when
  /// `unnamed` and the file system allows it.
  static std::unique_ptr<OutputFile> Create(const std::string& finalPath, bool unnamed,
                                            std::string* err);
  /// Discards the file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& finalPath() const { return m_finalPath; }
  /// The hidden name the file has while it is written, or "" while it has none.
  const std::string& temporaryPath() const { return m_temporaryPath; }

  /// Writes `size` bytes at `offset`. Every few megabytes that the end of the
  /// data moves on, they are sent to the disk behind the writer, so that
  /// Commit waits only for the tail. False with a message naming the final file.
  bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size, std::string* err);

  /// Flushes the file to disk, closes it and renames it to its final name.
  /// The rename decides: when `stop` is set by then (a stop signal during the
  /// flush), nothing is renamed and the commit fails as "interrupted".
  bool Commit(std::string* err, const std::atomic<bool>* stop = nullptr);

 private:
  OutputFile(int fd, std::string finalPath, std::string directory, std::string temporaryPath);
  bool LinkUnderHiddenName(std::string* err);

  int m_fd;
  std::string m_finalPath;
  std::string m_directory;  // with its trailing '/', or "" for the working directory
  std::string m_temporaryPath;
  std::uint64_t m_writtenBack = 0;  // bytes from offset 0 already sent to the disk
  std::uint64_t m_end = 0;          // the end of the data written so far
  bool m_committed = false;
};

/// Six random letters and digits, for a hidden name beside others of its kind.
std::string RandomSuffix();

}  // namespace ovix
