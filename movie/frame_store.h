#pragma once
// The frame store: every frame encoded once to its own scratch frame in a
// private directory, measured, and later copied into the movie in frame order.
// Destroying the store removes the scratch frames and their directory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/frame_source.h"

namespace ovix {

/// A directory made with mkdtemp under $TMPDIR (else /tmp), removed with
/// everything in it when the object is destroyed.
class ScratchDirectory {
 public:
  static std::unique_ptr<ScratchDirectory> Create(std::string* err);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return m_path; }

 private:
  explicit ScratchDirectory(std::string path) : m_path(std::move(path)) {}
  std::string m_path;
};

/// The number of cores this process may run on (its CPU affinity), at least 1.
unsigned UsableCores();

class FrameStore {
 public:
  /// Encodes all frames of `source` into scratch frames with `workers`
  /// threads (0: one per usable core). At most one frame per worker is held in
  /// memory at a time. Fails, naming the file, on the first frame in frame
  /// order that cannot be decoded or encoded, that is larger than 65535 pixels
  /// in either direction, or whose size differs from frame 0's.
  static std::unique_ptr<FrameStore> Fill(const FrameSource& source, FrameProgress* progress,
                                          unsigned workers, std::string* err);
  ~FrameStore();

  std::uint32_t width() const { return m_width; }
  std::uint32_t height() const { return m_height; }
  const std::vector<std::uint32_t>& sizes() const { return m_sizes; }
  std::uint64_t TotalSize() const;
  std::string FramePath(std::uint32_t index) const;

  /// Appends every scratch frame, in frame order, to the open file `fd`.
  /// `outputName` names that file in messages.
  bool CopyTo(int fd, const std::string& outputName, std::string* err) const;

 private:
  FrameStore() = default;

  std::unique_ptr<ScratchDirectory> m_directory;
  std::vector<std::uint32_t> m_sizes;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
};

/// Writes all of `data` to `fd`, retrying short writes. False with errno set.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace ovix
