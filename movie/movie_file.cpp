/*
 * Serves ranges of a movie's bytes from an open file or from memory, behind one interface. Opening
 * accepts nothing but a regular file and measures its size once; that size then bounds every later
 * read. Both Read methods check the range first, so a range past the end fails with the same
 * message for either source, before any byte is copied. File reads carry their own offset, so
 * calls share no file position.
 */
#include "movie/movie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/plural.h"

namespace ovix {

namespace {

bool OutOfRange(const ByteSource& source, std::uint64_t offset, std::uint64_t size,
                std::string* err) {
  // With 100 bytes in the source, 20 bytes at offset 90 are refused, since only 10 remain there.
  if (source.Holds(offset, size)) return false;
  *err = source.path() + ": cannot read " + Plural(size, "byte", "bytes") + " at offset " +
         std::to_string(offset) + ": the file has " + std::to_string(source.Size());
  return true;
}

}  // namespace

std::unique_ptr<MovieFile> MovieFile::Open(const std::string& path, std::string* err) {
  // Non-blocking, so that a FIFO or a device is refused at once instead of
  // waiting in open() for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return nullptr;
  }
  const auto refuse = [&](const std::string& reason) {
    *err = path + ": " + reason;
    ::close(fd);
    return nullptr;
  };
  struct stat st {};
  // Asks the open descriptor, not the path, so that the type and size belong to the very file that
  // will be read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse("is a directory");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  // Reads of a regular file never wait anyway; the flag goes so that none ever
  // returns EAGAIN, whatever the file system.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(std::strerror(errno));
  // From here the object owns the descriptor and its destructor closes it; the failures above
  // close it through refuse.
  return std::unique_ptr<MovieFile>(
      new MovieFile(fd, static_cast<std::uint64_t>(st.st_size), path));
}

MovieFile::MovieFile(int fd, std::uint64_t size, std::string path)
    : m_fd(fd), m_size(size), m_path(std::move(path)) {}

MovieFile::~MovieFile() { ::close(m_fd); }

bool MovieFile::Read(std::uint64_t offset, std::uint64_t size, Bytes* out, std::string* err) const {
  if (OutOfRange(*this, offset, size, err)) return false;
  out->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  // One pread may return less than asked: if 10 bytes at offset 100 yield 4, the next round asks
  // for 6 at 104. A size of 0 skips the loop and succeeds with an empty `out`.
  while (done < out->size()) {
    const ssize_t n =
        ::pread(m_fd, out->data() + done, out->size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // The range was within the size measured by Open, so a return of 0 means the file has become
    // shorter since.
    if (n <= 0) {
      *err = m_path + ": cannot read at offset " + std::to_string(offset + done) + ": " +
             (n == 0 ? std::string("the file ends early") : std::strerror(errno));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool MemorySource::Read(std::uint64_t offset, std::uint64_t size, Bytes* out,
                        std::string* err) const {
  if (OutOfRange(*this, offset, size, err)) return false;
  const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  out->assign(begin, begin + static_cast<std::ptrdiff_t>(size));
  return true;
}

}  // namespace ovix
