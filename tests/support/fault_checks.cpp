#include "support/fault_checks.h"

#include <sys/stat.h>

#include <vector>

namespace ovix::test {

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(
      static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
      static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
}

struct Span {
  std::size_t begin = 0, end = 0;  // the body: after the 8-byte header
  bool ok = false;
};

// The `nth` child atom of type `type` in the body [begin, end).
Span Child(const std::string& b, Span parent, const char* type, int nth = 0) {
  std::size_t at = parent.begin;
  while (at + 8 <= parent.end) {
    const std::uint32_t size = U32(b, at);
    if (size < 8 || at + size > parent.end) return {};
    if (b.compare(at + 4, 4, type) == 0 && nth-- == 0) return {at + 8, at + size, true};
    at += size;
  }
  return {};
}

Span Path(const std::string& b, Span from, std::initializer_list<const char*> types) {
  for (const char* type : types) {
    if (!from.ok) return {};
    from = Child(b, from, type);
  }
  return from;
}

}  // namespace

FaultSandbox::FaultSandbox() : m_images(m_root / "images"), m_tmp(m_root / "tmp") {
  MakeDirs(m_images);
  MakeDirs(m_tmp);
}

void FaultSandbox::WriteFrames(int count, int width, int height) const {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.png", i);
    WriteFrame(*this / name, width, height, i);
  }
}

std::string Leftovers(const std::string& directory) {
  std::string found;
  for (const std::string& name : ListDir(directory))
    if (name.rfind(".output.mov.", 0) == 0 || name.rfind("ovix-", 0) == 0) found += name + " ";
  return found;
}

std::string CrashReport(const ProcessResult& run) {
  if (run.hung) return "the run hung and was killed";
  if (run.signal != 0) return "the run was killed by signal " + std::to_string(run.signal);
  for (const char* marker :
       {"AddressSanitizer", "runtime error:", "LeakSanitizer", "terminate called"})
    if (run.err.find(marker) != std::string::npos) return "report in standard error: " + run.err;
  return "";
}

std::string MovieProblem(const std::string& path, std::uint32_t frames) {
  const std::string b = ReadFile(path);
  if (b.size() < 16) return "the file is " + std::to_string(b.size()) + " bytes long";
  const std::uint32_t moovSize = U32(b, 0);
  if (b.compare(4, 4, "moov") != 0 || moovSize + 8 > b.size()) return "no 'moov' at the start";
  if (U32(b, moovSize) != 0 || b.compare(moovSize + 4, 4, "mdat") != 0)
    return "no 'mdat' after 'moov'";
  const Span moov{8, moovSize, true};
  const Span stbl = Path(b, Child(b, moov, "trak", 2), {"mdia", "minf", "stbl"});
  const Span stsz = Path(b, stbl, {"stsz"}), stco = Path(b, stbl, {"stco"}),
             stsc = Path(b, stbl, {"stsc"});
  if (!stsz.ok || !stco.ok || !stsc.ok) return "the image track has no sample tables";
  const std::uint32_t count = U32(b, stsz.begin + 8);
  if (count != frames) return "'stsz' lists " + std::to_string(count) + " frames";
  const std::uint32_t chunks = U32(b, stco.begin + 4);
  const std::uint32_t perChunk = U32(b, stsc.begin + 8 + 4);
  if (chunks == 0 || perChunk == 0 || static_cast<std::uint64_t>(chunks) * perChunk != frames)
    return "chunk tables do not add up";
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (i % perChunk == 0) {
      const std::uint32_t offset = U32(b, stco.begin + 8 + 4 * (i / perChunk));
      if (i > 0 && offset != at) return "chunk " + std::to_string(i / perChunk) + " is misplaced";
      at = offset;
    }
    const std::uint32_t size = U32(b, stsz.begin + 12 + 4 * i);
    if (size < 4 || at + size > b.size())
      return "frame " + std::to_string(i) + " runs past the end";
    const auto byte = [&](std::uint64_t k) { return static_cast<unsigned char>(b[k]); };
    if (byte(at) != 0xFF || byte(at + 1) != 0xD8 || byte(at + size - 2) != 0xFF ||
        byte(at + size - 1) != 0xD9)
      return "frame " + std::to_string(i) + " is not one whole JPEG";
    at += size;
  }
  if (at != b.size()) return std::to_string(b.size() - at) + " bytes follow the last frame";
  return "";
}

}  // namespace ovix::test

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovix::test {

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
  if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
}

void ScopedTmpfs::Fill(std::size_t leaveBytes) const {
  const std::string filler = m_path + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  off_t size = 0;
  while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
    size += static_cast<off_t>(block.size());
  const off_t keep = size - static_cast<off_t>(leaveBytes / 4096 * 4096);
  if (ftruncate(fd, keep < 0 ? 0 : keep) != 0) std::perror("ftruncate");
  close(fd);
}

}  // namespace ovix::test
