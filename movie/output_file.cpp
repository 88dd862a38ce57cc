#include "movie/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace ovix {

namespace {

// Sending data to the disk every few megabytes keeps the final flush short.
constexpr std::uint64_t kWritebackStep = 8 << 20;

std::string CannotWrite(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

// mkstemp makes the file 0600; a movie is an ordinary document, readable as the
// umask allows.
mode_t DocumentMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// A hidden name beside the final one, without an image suffix, so that no scan
// takes it for a frame: ".output.mov." and six characters.
std::string HiddenPattern(const std::string& directory, const std::string& name) {
  return directory + "." + name + ".XXXXXX";
}

}  // namespace

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[pick(random)];
  return suffix;
}

OutputFile::OutputFile(int fd, std::string finalPath, std::string directory,
                       std::string temporaryPath)
    : m_fd(fd),
      m_finalPath(std::move(finalPath)),
      m_directory(std::move(directory)),
      m_temporaryPath(std::move(temporaryPath)) {}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& finalPath, bool unnamed,
                                               std::string* err) {
  const std::size_t slash = finalPath.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);

  if (unnamed) {
    const int fd =
        open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return std::unique_ptr<OutputFile>(new OutputFile(fd, finalPath, directory, ""));
    // Refused where the file system or the kernel has no unnamed files; any
    // other failure (a missing or write-protected directory) is the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *err = CannotWrite(finalPath, errno);
      return nullptr;
    }
  }
  std::string pattern = HiddenPattern(directory, name);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *err = CannotWrite(finalPath, errno);
    return nullptr;
  }
  fchmod(fd, DocumentMode());
  return std::unique_ptr<OutputFile>(new OutputFile(fd, finalPath, directory, pattern));
}

bool OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                         std::string* err) {
  std::uint64_t at = offset;
  while (size > 0) {
    const ssize_t n = pwrite(m_fd, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = CannotWrite(m_finalPath, errno);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  if (at > m_end) m_end = at;
  if (m_end - m_writtenBack >= kWritebackStep) {
    // Only a hint: where it is refused, the flush in Commit does it all.
    sync_file_range(m_fd, static_cast<off_t>(m_writtenBack),
                    static_cast<off_t>(m_end - m_writtenBack), SYNC_FILE_RANGE_WRITE);
    m_writtenBack = m_end;
  }
  return true;
}

// Gives the unnamed file a hidden unique name, from which it is renamed into
// place: linkat cannot replace an existing name.
bool OutputFile::LinkUnderHiddenName(std::string* err) {
  const std::size_t slash = m_finalPath.rfind('/');
  const std::string name = slash == std::string::npos ? m_finalPath : m_finalPath.substr(slash + 1);
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string hidden = HiddenPattern(m_directory, name);
    hidden.replace(hidden.size() - 6, 6, RandomSuffix());
    // Through /proc, which needs no privilege; AT_EMPTY_PATH where /proc is missing.
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)
      linked = linkat(m_fd, "", AT_FDCWD, hidden.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      m_temporaryPath = hidden;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *err = CannotWrite(m_finalPath, errno);
  return false;
}

bool OutputFile::Commit(std::string* err, const std::atomic<bool>* stop) {
  if (fsync(m_fd) != 0 && errno != EINVAL) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  if (m_temporaryPath.empty() && !LinkUnderHiddenName(err)) return false;
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  if (stop && stop->load()) {
    *err = "interrupted";
    return false;
  }
  if (rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  m_committed = true;
  // The new name reaches the disk too; the movie is in place whatever this
  // flush says, so its failure is not the run's.
  const int directory =
      open(m_directory.empty() ? "." : m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

OutputFile::~OutputFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_committed && !m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
}

}  // namespace ovix
