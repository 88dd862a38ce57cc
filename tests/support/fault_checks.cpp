/*
 * Prepares hostile conditions for a run of the program and judges how the run ended. The sandbox
 * supplies frames and a scratch directory, a launch can be switched to an unprivileged user, and a
 * small file system can be filled up. The string helpers report through their result: empty means
 * nothing to object to, and other text is the reason, ready for a failure or skip message.
 * AsOrdinaryUser edits the launch, so it has to be called before the process is started.
 */
#include "support/fault_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/written_movie.h"

namespace ovix::test {

FaultSandbox::FaultSandbox() : m_images(m_root / "images"), m_tmp(m_root / "tmp") {
  MakeDirs(m_images);
  MakeDirs(m_tmp);
}

void FaultSandbox::WriteFrames(int count, int width, int height) const {
  for (int i = 0; i < count; ++i) WriteFrame(*this / FrameName(i), width, height, i);
}

// Draws and compresses one frame only and copies its bytes, so that the slow part falls to the
// program under test and not to the fixture.
void FaultSandbox::WriteSlowFrames(int count) const {
  WriteFrame(*this / FrameName(0), 1200, 900, 7);
  const std::string bytes = ReadFile(*this / FrameName(0));
  for (int i = 1; i < count; ++i) WriteFile(*this / FrameName(i), bytes);
}

std::string FrameName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "f%03d.png", index);
  return name;
}

std::string AsOrdinaryUser(const FaultSandbox& box, ProcessLaunch* launch) {
  if (geteuid() != 0) return "";
  constexpr uid_t kNobody = 65534;
  // "nobody" reaches the sandbox only through directories that others may enter.
  for (std::string d = box.root(); d.rfind('/') != std::string::npos && d != "/";) {
    d = d.substr(0, std::max<std::size_t>(d.rfind('/'), 1));
    struct stat info {};
    if (stat(d.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
      return "the user nobody cannot enter " + d +
             ", which holds the test's directory: set TMPDIR to one it can reach";
  }
  for (const std::string& d : {box.root(), box.images(), box.tmp()}) chmod(d.c_str(), 0777);
  // The program runs from a copy in the sandbox: the build tree may lie where
  // nobody cannot enter, such as a home directory of mode 0700.
  const std::string program = launch->program.empty() ? OVIX_BINARY : launch->program;
  const std::string copy = box.root() + program.substr(program.rfind('/'));
  WriteFile(copy, ReadFile(program));
  chmod(copy.c_str(), 0755);
  launch->program = copy;
  launch->runAsUser = kNobody;
  return "";
}

std::string Leftovers(const std::string& directory) {
  std::string found;
  for (const std::string& name : ListDir(directory))
    if (name.rfind(".output.mov.", 0) == 0 || name.rfind("ovix-", 0) == 0) found += name + " ";
  return found;
}

std::string CrashReport(const ProcessResult& run) {
  // A hang is reported before the signal, so that the message names the cause and not the kill.
  if (run.hung) return "the run hung and was killed";
  if (run.signal != 0) return "the run was killed by signal " + std::to_string(run.signal);
  for (const char* marker :
       {"AddressSanitizer", "runtime error:", "LeakSanitizer", "terminate called"})
    if (run.err.find(marker) != std::string::npos) return "report in standard error: " + run.err;
  return "";
}

std::string MovieProblem(const std::string& path, std::uint32_t frames) {
  // A missing file reads as empty and is therefore reported as 0 bytes long.
  const std::string b = ReadFile(path);
  if (b.size() < 16) return "the file is " + std::to_string(b.size()) + " bytes long";
  const WrittenMovie movie(b);
  const std::vector<std::string> broken = movie.CheckInvariants();
  if (!broken.empty()) return broken.front();
  const std::vector<FrameSample> samples = movie.Samples(3);
  if (samples.size() != frames)
    return "the image track holds " + std::to_string(samples.size()) + " frames";
  // What the reader found wrong, whole JPEG frames included.
  const std::vector<Finding>& found = movie.description().problems;
  if (!found.empty()) return found.front().path + ": " + found.front().message;
  return "";
}

}  // namespace ovix::test

#include <fcntl.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace ovix::test {

// A refused mount does not throw; it leaves ok() false and the reason in why(), so that the test
// can skip.
ScopedTmpfs::ScopedTmpfs(const std::string& path, std::size_t bytes) : m_path(path) {
  MakeDirs(path);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m_why = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + ")";
    return;
  }
  m_mounted = true;
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH lets the unmount succeed even while something still holds a file open there.
  if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
}

// Needs ok() to be true: without the mount the path is a plain directory, and the loop would fill
// the file system beneath it.
void ScopedTmpfs::Fill(std::size_t leaveBytes) const {
  const std::string filler = m_path + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  off_t size = 0;
  while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
    size += static_cast<off_t>(block.size());
  // Whole blocks only: leaveBytes 10000 frees 8192. Asking for more than was written empties the
  // filler.
  const off_t keep = size - static_cast<off_t>(leaveBytes / 4096 * 4096);
  if (ftruncate(fd, keep < 0 ? 0 : keep) != 0) std::perror("ftruncate");
  close(fd);
}

}  // namespace ovix::test
