#include "web/site_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "movie/output_file.h"
#include "text/printable_text.h"
#include "web/site_layout.h"

namespace ovix {
namespace {

// The staging directories of exports, live or killed: ".ovix-staging." and six
// characters. Nothing else in an output directory starts so.
constexpr std::string_view kStagingPrefix = ".ovix-staging.";
// Inside a staging directory, written before the first rename: what its
// commit touches, one "KIND NAME" a line: "folder" for an export folder it
// moves in or replaces, "added" for an entry file it moves into a directory
// that held no page (and no such file).
constexpr const char* kCommitNote = "commit";
// What is read of an old ovix-viewer.js to learn the folder it names.
constexpr std::size_t kMaxScriptRead = 1 << 20;
// How often a wait for the directory's lock looks at the stop flag.
constexpr auto kLockPollInterval = std::chrono::milliseconds(20);

std::string Reason() { return std::strerror(errno); }

bool IsStagingName(const std::string& name) { return name.rfind(kStagingPrefix, 0) == 0; }

// One open descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// The names in the directory open as `dir`, but for "." and "..". False with
// errno set when it cannot be read.
bool ListNames(int dir, std::vector<std::string>* names) {
  const int copy = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names->push_back(entry->d_name);
  }
  const int readError = errno;
  closedir(listing);
  errno = readError;
  return readError == 0;
}

// Removes `name` in `dir` and, for a directory, everything in it, never
// following a link; `removed` is told each name as it goes.
void RemoveTreeAt(int dir, const std::string& name,
                  const std::function<void(const std::string&)>& removed) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && unlinkat(dir, name.c_str(), 0) == 0) removed(name);
    return;
  }
  const Descriptor inside(fd);
  std::vector<std::string> names;
  ListNames(inside.get(), &names);
  for (const std::string& entry : names) {
    RemoveTreeAt(inside.get(), entry, [&](const std::string& path) { removed(name + "/" + path); });
  }
  if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) removed(name);
}

void RemoveTreeAt(int dir, const std::string& name) {
  RemoveTreeAt(dir, name, [](const std::string&) {});
}

// The bytes of the regular file `name` in `dir`, at most `limit` of them; ""
// when it is missing or not a regular file (a FIFO is never waited on).
std::string ReadSmallFileAt(int dir, const char* name, std::size_t limit) {
  const Descriptor fd(openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  std::string bytes(std::min<std::size_t>(limit, static_cast<std::size_t>(info.st_size)), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(fd.get(), &bytes[have], bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// The export folder that the site's ovix-viewer.js names, or "".
std::string NamedFolder(int dir) {
  return ExportFolderNamedBy(ReadSmallFileAt(dir, kViewerScriptName, kMaxScriptRead));
}

// Whether the output directory holds anything but staging.
bool HoldsFiles(int dir, bool* holds) {
  std::vector<std::string> names;
  if (!ListNames(dir, &names)) return false;
  *holds = std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return !IsStagingName(name); });
  return true;
}

bool IsEntryName(const std::string& name) {
  return name == kPageName || name == kEmbedName || name == kViewerScriptName ||
         name == kPosterName;
}

// Finishes with the staging `name` of an export that ended before its commit
// was whole (killed, or failed while moving files). Where there was no page
// and still is none, the entry files it added go. Then of the folders its
// note names, the one the site's ovix-viewer.js now names stays and the
// others go, then the staging itself.
void SettleStaging(int dir, const std::string& name) {
  const Descriptor staging(
      openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (staging.get() >= 0) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string note = ReadSmallFileAt(staging.get(), kCommitNote, 4096);
    std::size_t at = 0;
    for (std::size_t end; (end = note.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = note.substr(at, end - at);
      const std::size_t space = line.find(' ');
      if (space != std::string::npos)
        lines.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
    struct stat page {};
    if (fstatat(dir, kPageName, &page, AT_SYMLINK_NOFOLLOW) != 0) {
      for (const auto& [kind, entry] : lines)
        if (kind == "added" && IsEntryName(entry)) unlinkat(dir, entry.c_str(), 0);
    }
    const std::string named = NamedFolder(dir);
    for (const auto& [kind, folder] : lines)
      if (kind == "folder" && IsExportFolderName(folder) && folder != named)
        RemoveTreeAt(dir, folder);
  }
  RemoveTreeAt(dir, name);
}

// Removes each staging in `dir` that no live export holds: a live one keeps
// its lock until it ends.
void RemoveLeftStaging(int dir) {
  std::vector<std::string> names;
  ListNames(dir, &names);
  for (const std::string& name : names) {
    if (!IsStagingName(name)) continue;
    const Descriptor staging(
        openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.get() < 0 || flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;
    SettleStaging(dir, name);
  }
}

// Takes the lock on the output directory that serialises the creation of
// staging and the commits of the exports into it.
// With a stop flag the wait looks at it every few milliseconds: the signal
// that sets it may be taken by any thread, so no wait of this one need end.
bool LockExclusive(int fd, const std::atomic<bool>* stop, bool* stopped) {
  if (!stop) {
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (stop->load()) {
      *stopped = true;
      return false;
    }
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

// Renames `name` from `from` to `to`, never over an existing folder.
int MoveFolder(int from, int to, const std::string& name) {
  const int moved = renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE);
  if (moved == 0 || errno != EINVAL) return moved;
  // A file system without RENAME_NOREPLACE: an id is new for every export.
  return renameat(from, name.c_str(), to, name.c_str());
}

// Creates the file `name` in `dir` with `bytes` in it; `shown` names it in
// messages.
bool WriteFileAt(int dir, const std::string& name, std::string_view bytes, const std::string& shown,
                 std::string* err) {
  const int fd =
      openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *err = "cannot create " + Quoted(shown) + ": " + Reason();
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *err = "cannot write " + Quoted(shown) + ": " + (written < 0 ? Reason() : "nothing written");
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
    *err = "cannot write " + Quoted(shown) + ": " + Reason();
    return false;
  }
  return true;
}

}  // namespace

std::string TrimTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

SiteOutput::SiteOutput(std::string outDir, int directory, bool created, bool replace,
                       SiteSteps steps)
    : m_outDir(std::move(outDir)),
      m_directory(directory),
      m_created(created),
      m_replace(replace),
      m_steps(std::move(steps)) {}

SiteOutput::~SiteOutput() {
  if (!m_committed && !m_stagingName.empty()) {
    // A commit broken off by a failed rename is settled as a killed one is.
    bool stopped = false;
    const bool locked = LockExclusive(m_directory, nullptr, &stopped);
    SettleStaging(m_directory, m_stagingName);
    if (locked) flock(m_directory, LOCK_UN);
  }
  if (m_staging >= 0) close(m_staging);
  close(m_directory);
  // Only when nothing else came into it meanwhile.
  if (!m_committed && m_created) rmdir(m_outDir.c_str());
}

void SiteOutput::Step(const std::string& step) const {
  if (m_steps) m_steps(step);
}

std::unique_ptr<SiteOutput> SiteOutput::Create(const std::string& outDir, bool replace,
                                               std::string* err, SiteSteps steps,
                                               const std::atomic<bool>* stop, bool* stopped) {
  const std::string path = TrimTrailingSlashes(outDir);
  bool created = false;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      *err = Quoted(outDir) + " exists and is not a directory";
      return nullptr;
    }
  } else if (errno == ENOENT) {
    if (mkdir(path.c_str(), 0777) == 0) {
      created = true;
    } else if (errno != EEXIST) {
      *err = "cannot create " + Quoted(outDir) + ": " + Reason();
      return nullptr;
    } else if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      // Another export (or anything else) made it meanwhile: it is used as
      // it is, if it is a directory.
      *err = Quoted(outDir) + " exists and is not a directory";
      return nullptr;
    }
  } else {
    *err = "cannot use " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot read the directory " + Quoted(outDir) + ": " + Reason();
    if (created) rmdir(path.c_str());
    return nullptr;
  }
  std::unique_ptr<SiteOutput> site(new SiteOutput(path, fd, created, replace, std::move(steps)));
  bool stoppedHere = false;
  if (!LockExclusive(fd, stop, &stoppedHere)) {
    if (stopped) *stopped = stoppedHere;
    *err =
        stoppedHere ? "stopped" : "cannot lock the directory " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  RemoveLeftStaging(fd);
  bool holds = false;
  if (!HoldsFiles(fd, &holds)) {
    *err = "cannot read the directory " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  if (holds && !replace) {
    *err = Quoted(outDir) + " is not empty (--force replaces the files the page needs in it)";
    return nullptr;
  }
  // The entry files replace files, never a directory.
  for (const char* name : {kPageName, kEmbedName, kViewerScriptName, kPosterName}) {
    struct stat old {};
    if (fstatat(fd, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
      *err = "cannot replace " + Quoted(path + "/" + name) + ": it is a directory";
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < 100 && site->m_stagingName.empty(); ++attempt) {
    const std::string name = std::string(kStagingPrefix) + RandomSuffix();
    if (mkdirat(fd, name.c_str(), 0700) == 0) {
      site->m_stagingName = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (site->m_stagingName.empty()) {
    *err = "cannot create a directory in " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  // Locked before the directory's lock is given up, so that no other export
  // takes it for the staging of a killed one.
  site->m_staging =
      openat(fd, site->m_stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (site->m_staging < 0 || flock(site->m_staging, LOCK_EX | LOCK_NB) != 0) {
    *err = "cannot lock a directory in " + Quoted(outDir) + ": " + Reason();
    return nullptr;
  }
  flock(fd, LOCK_UN);
  site->Step("staged");
  return site;
}

bool SiteOutput::Write(const std::string& name, std::string_view bytes, std::string* err) {
  const std::string shown = m_outDir + "/" + m_stagingName + "/";
  std::unique_lock<std::mutex> lock(m_mutex);
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    const std::string directory = name.substr(0, slash);
    if (std::find(m_directories.begin(), m_directories.end(), directory) != m_directories.end())
      continue;
    if (mkdirat(m_staging, directory.c_str(), 0777) != 0) {
      *err = "cannot create " + Quoted(shown + directory) + ": " + Reason();
      return false;
    }
    m_directories.push_back(directory);
  }
  lock.unlock();
  if (!WriteFileAt(m_staging, name, bytes, shown + name, err)) return false;
  lock.lock();
  m_names.push_back(name);
  lock.unlock();
  Step("wrote " + name);
  return true;
}

bool SiteOutput::Commit(std::string* err, const std::atomic<bool>* stop, bool* stopped) {
  bool stoppedHere = false;
  if (!stopped) stopped = &stoppedHere;
  // One commit at a time in a directory, so that each takes the page it
  // replaces from the one before.
  if (!LockExclusive(m_directory, stop, stopped)) {
    *err = *stopped ? "stopped" : "cannot lock the directory " + Quoted(m_outDir) + ": " + Reason();
    return false;
  }
  struct Unlock {
    int fd;
    ~Unlock() { flock(fd, LOCK_UN); }
  } unlock{m_directory};

  bool holds = false;
  if (!m_replace && HoldsFiles(m_directory, &holds) && holds) {
    *err = Quoted(m_outDir) + " is not empty (--force replaces the files the page needs in it)";
    return false;
  }
  std::vector<std::string> folders, files;
  for (const std::string& directory : m_directories)
    if (directory.find('/') == std::string::npos) folders.push_back(directory);
  for (const std::string& name : m_names)
    if (name.find('/') == std::string::npos) files.push_back(name);
  // The page comes last, so that it never names a file that is not there yet.
  std::stable_partition(files.begin(), files.end(),
                        [](const std::string& name) { return name != kPageName; });
  const std::string old = NamedFolder(m_directory);
  std::string note;
  for (const std::string& folder : folders) note += "folder " + folder + "\n";
  if (!old.empty()) note += "folder " + old + "\n";
  struct stat there {};
  if (fstatat(m_directory, kPageName, &there, AT_SYMLINK_NOFOLLOW) != 0) {
    for (const std::string& file : files)
      if (fstatat(m_directory, file.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        note += "added " + file + "\n";
  }
  if (!WriteFileAt(m_staging, kCommitNote, note, m_outDir + "/" + m_stagingName + "/" + kCommitNote,
                   err))
    return false;

  // Every file reaches the disk before any of them takes the place of an old one.
  if (syncfs(m_staging) != 0) {
    *err = "cannot flush " + Quoted(m_outDir + "/" + m_stagingName) + " to disk: " + Reason();
    return false;
  }
  Step("flushed");
  if (stop && stop->load()) {
    *stopped = true;
    *err = "stopped";
    return false;
  }

  // From here on the commit goes through: each rename is flushed before the
  // next, so that no entry file names what could be lost in a crash.
  const auto move = [&](const std::string& name, bool folder) {
    const int moved = folder ? MoveFolder(m_staging, m_directory, name)
                             : renameat(m_staging, name.c_str(), m_directory, name.c_str());
    if (moved != 0) {
      *err = "cannot move " + Quoted(m_outDir + "/" + m_stagingName + "/" + name) + " to " +
             Quoted(m_outDir + "/" + name) + ": " + Reason();
      return false;
    }
    fsync(m_directory);
    Step("moved " + name);
    return true;
  };
  for (const std::string& folder : folders)
    if (!move(folder, true)) return false;
  for (const std::string& file : files)
    if (!move(file, false)) return false;
  m_committed = true;

  // The old page's own folder goes only now that nothing names it.
  if (IsExportFolderName(old) && std::find(folders.begin(), folders.end(), old) == folders.end()) {
    RemoveTreeAt(m_directory, old, [this](const std::string& name) { Step("removed " + name); });
  }
  RemoveTreeAt(m_directory, m_stagingName);
  return true;
}

}  // namespace ovix
