#include "movie/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ovix {

namespace {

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

}  // namespace

OutputFile::OutputFile(int fd, std::string finalPath, std::string temporaryPath)
    : m_fd(fd), m_finalPath(std::move(finalPath)), m_temporaryPath(std::move(temporaryPath)) {
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& finalPath, std::string* err) {
  const std::size_t slash = finalPath.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  // Hidden, and without an image suffix, so that no scan takes it for a frame.
  std::string pattern = directory + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *err = CannotWrite(finalPath, errno);
    return nullptr;
  }
  fchmod(fd, DocumentMode());
  return std::unique_ptr<OutputFile>(new OutputFile(fd, finalPath, pattern));
}

bool OutputFile::Commit(std::string* err) {
  if (fsync(m_fd) != 0 && errno != EINVAL) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  if (rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) {
    *err = CannotWrite(m_finalPath, errno);
    return false;
  }
  m_committed = true;
  return true;
}

OutputFile::~OutputFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_committed) unlink(m_temporaryPath.c_str());
}

}  // namespace ovix
