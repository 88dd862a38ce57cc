#pragma once
// A movie file opened for reading at any offset (pread), so that a reader
// takes only the bytes it asks for, however large the file.

#include <cstdint>
#include <memory>
#include <string>

#include "movie/byte_writer.h"

namespace ovix {

class MovieFile {
 public:
  /// Opens `path` for reading; null with a message naming the file and the reason.
  static std::unique_ptr<MovieFile> Open(const std::string& path, std::string* err);
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  std::uint64_t Size() const { return m_size; }
  const std::string& path() const { return m_path; }

  /// Reads `size` bytes at `offset` into `out`. False with a message naming the
  /// file and the reason when the range lies past the end or the read fails.
  bool Read(std::uint64_t offset, std::uint64_t size, Bytes* out, std::string* err) const;

 private:
  MovieFile(int fd, std::uint64_t size, std::string path);

  int m_fd;
  std::uint64_t m_size;
  std::string m_path;
};

}  // namespace ovix
