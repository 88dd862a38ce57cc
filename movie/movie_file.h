#pragma once
// Where a reader takes a movie's bytes from: a file read at any offset
// (pread), so that a reader takes only the bytes it asks for however large the
// file is, or bytes already in memory.

#include <cstdint>
#include <memory>
#include <string>

#include "movie/byte_writer.h"

namespace ovix {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  /// The name used in messages: the file's path.
  virtual const std::string& path() const = 0;
  /// Whether the `size` bytes at `offset` lie within the source.
  bool Holds(std::uint64_t offset, std::uint64_t size) const {
    return offset <= Size() && size <= Size() - offset;
  }
  /// Reads `size` bytes at `offset` into `out`. False with a message naming the
  /// file and the reason when the range lies past the end or the read fails.
  virtual bool Read(std::uint64_t offset, std::uint64_t size, Bytes* out,
                    std::string* err) const = 0;
};

class MovieFile : public ByteSource {
 public:
  /// Opens `path` for reading; null with a message naming the file and the reason.
  static std::unique_ptr<MovieFile> Open(const std::string& path, std::string* err);
  ~MovieFile() override;
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  std::uint64_t Size() const override { return m_size; }
  const std::string& path() const override { return m_path; }
  bool Read(std::uint64_t offset, std::uint64_t size, Bytes* out, std::string* err) const override;

 private:
  MovieFile(int fd, std::uint64_t size, std::string path);

  int m_fd;
  std::uint64_t m_size;
  std::string m_path;
};

/// A movie already in memory, named `path` in messages.
class MemorySource : public ByteSource {
 public:
  MemorySource(Bytes bytes, std::string path)
      : m_bytes(std::move(bytes)), m_path(std::move(path)) {}
  std::uint64_t Size() const override { return m_bytes.size(); }
  const std::string& path() const override { return m_path; }
  bool Read(std::uint64_t offset, std::uint64_t size, Bytes* out, std::string* err) const override;

 private:
  Bytes m_bytes;
  std::string m_path;
};

}  // namespace ovix
