#include "web/site_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "web/site_layout.h"

#include "text/printable_text.h"

namespace ovix {
namespace {

std::string Reason() { return std::strerror(errno); }

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool RealPath(const std::string& path, std::string* out) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  *out = resolved;
  return true;
}

// Sets `*empty` to whether the directory `path` holds nothing. False with errno
// set when it cannot be read.
bool IsEmptyDirectory(const std::string& path, bool* empty) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  *empty = true;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      *empty = false;
      break;
    }
  }
  const int readError = errno;
  closedir(dir);
  errno = readError;
  return readError == 0;
}

bool SyncDirectory(const std::string& path, std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (!synced) *err = "cannot flush " + Quoted(path) + " to disk: " + Reason();
  if (fd >= 0) close(fd);
  return synced;
}

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(),
      [](const char* name, const struct stat*, int, struct FTW*) {
        remove(name);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::string TrimTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

SiteOutput::SiteOutput(std::string outDir, std::string target, std::string staging, bool replace)
    : m_outDir(std::move(outDir)),
      m_target(std::move(target)),
      m_staging(std::move(staging)),
      m_replace(replace) {}

SiteOutput::~SiteOutput() {
  if (!m_committed) RemoveTree(m_staging);
}

std::unique_ptr<SiteOutput> SiteOutput::Create(const std::string& outDir, bool replace,
                                               std::string* err) {
  const std::string path = TrimTrailingSlashes(outDir);
  std::string target;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      *err = Quoted(outDir) + " exists and is not a directory";
      return nullptr;
    }
    bool empty = false;
    if (!IsEmptyDirectory(path, &empty) || !RealPath(path, &target)) {
      *err = "cannot read the directory " + Quoted(outDir) + ": " + Reason();
      return nullptr;
    }
    if (!empty && !replace) {
      *err = Quoted(outDir) + " is not empty (--force replaces the files the page needs in it)";
      return nullptr;
    }
    // The entry files replace files, never a directory.
    for (const char* name : {kPageName, kEmbedName, kViewerScriptName, kPosterName}) {
      struct stat old {};
      if (lstat((target + "/" + name).c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        *err = "cannot replace " + Quoted(path + "/" + name) + ": it is a directory";
        return nullptr;
      }
    }
  } else if (errno == ENOENT) {
    std::string parent;
    if (!RealPath(DirName(path), &parent)) {
      *err = "cannot create " + Quoted(outDir) + ": " + Reason();
      return nullptr;
    }
    target = (parent == "/" ? "" : parent) + "/" + BaseName(path);
  } else {
    *err = "cannot use " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  if (target == "/") {
    *err = "cannot write a site over the root directory";
    return nullptr;
  }

  std::string pattern = DirName(target) + "/." + BaseName(target) + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *err = "cannot create a directory beside " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  // mkdtemp keeps the directory private; the site gets the usual permissions.
  chmod(pattern.c_str(), 0777 & ~CurrentUmask());
  return std::unique_ptr<SiteOutput>(new SiteOutput(outDir, target, pattern, replace));
}

bool SiteOutput::Write(const std::string& name, std::string_view bytes, std::string* err) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    const std::string directory = name.substr(0, slash);
    if (std::find(m_directories.begin(), m_directories.end(), directory) != m_directories.end())
      continue;
    if (mkdir((m_staging + "/" + directory).c_str(), 0777) != 0) {
      *err = "cannot create " + Quoted(m_staging + "/" + directory) + ": " + Reason();
      return false;
    }
    m_directories.push_back(directory);
  }
  lock.unlock();
  const std::string path = m_staging + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *err = "cannot create " + Quoted(path) + ": " + Reason();
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *err = "cannot write " + Quoted(path) + ": " + (written < 0 ? Reason() : "nothing written");
      close(fd);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Starts writing the file back now, while the other frames are made, so
  // that the flush before the commit has little left to wait for. Only a
  // hint: where it is refused, that flush does it all.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (close(fd) != 0) {
    *err = "cannot write " + Quoted(path) + ": " + Reason();
    return false;
  }
  lock.lock();
  m_names.push_back(name);
  return true;
}

bool SiteOutput::Commit(std::string* err) {
  // Every file reaches the disk before any of them takes the place of an old one.
  const int fd = open(m_staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    *err = "cannot flush " + Quoted(m_staging) + " to disk: " + Reason();
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);

  // A missing or empty output directory is replaced by the hidden one whole.
  if (rename(m_staging.c_str(), m_target.c_str()) == 0) {
    m_committed = true;
    return SyncDirectory(DirName(m_target), err);
  }
  if (errno != ENOTEMPTY && errno != EEXIST) {
    *err = "cannot rename " + Quoted(m_staging) + " to " + Quoted(m_outDir) + ": " + Reason();
    return false;
  }
  if (!m_replace) {
    *err = Quoted(m_outDir) + " is not empty (--force replaces the files the page needs in it)";
    return false;
  }
  return MoveFilesInto(err);
}

bool SiteOutput::MoveFilesInto(std::string* err) {
  for (const std::string& directory : m_directories) {
    const std::string to = m_target + "/" + directory;
    if (mkdir(to.c_str(), 0777) != 0 && errno != EEXIST) {
      *err = "cannot create " + Quoted(to) + ": " + Reason();
      return false;
    }
  }
  // The page comes last, so that it never names a frame that is not there yet.
  std::vector<std::string> names = m_names;
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& name) { return name != kPageName; });
  for (const std::string& name : names) {
    const std::string from = m_staging + "/" + name, to = m_target + "/" + name;
    if (rename(from.c_str(), to.c_str()) != 0) {
      *err = "cannot move " + Quoted(from) + " to " + Quoted(to) + ": " + Reason();
      return false;
    }
  }
  for (const std::string& directory : m_directories) {
    if (!SyncDirectory(m_target + "/" + directory, err)) return false;
  }
  if (!SyncDirectory(m_target, err)) return false;
  RemoveTree(m_staging);
  m_committed = true;
  return true;
}

}  // namespace ovix
