#include "frames/decoder_modules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "frames/image_decode.h"
#include "frames/png_decode.h"
#include "frames/toolkit_module.h"
#include "program/modules.h"

namespace ovix {

namespace {

// The first bytes of the regular file at `path`, without waiting on it.
std::size_t ReadHead(const std::string& path, std::uint8_t* head, std::size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  ssize_t got = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    do got = read(fd, head, size);
    while (got < 0 && errno == EINTR);
  }
  close(fd);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace

bool LoadToolkitDecoders(std::string* reason) {
  // The main thread alone calls this, so the answer needs no lock.
  static bool tried = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    const auto* module = LoadModule<ToolkitModule>(kToolkitModuleFile, kToolkitModuleVersion,
                                                   &failure);
    if (module != nullptr && module->start(&failure))
      SetOtherFormatDecoder(module->decode);
    else
      SetOtherFormatsUnavailable("its format needs the toolkit's decoders, which cannot be loaded: " +
                                 failure);
  }
  *reason = failure;
  return failure.empty();
}

bool NeedsToolkitDecoders(const std::uint8_t* data, std::size_t size) {
  const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
  return !jpeg && !IsPng(data, size);
}

void LoadDecodersFor(const std::vector<std::string>& paths) {
  if (HasOtherFormatDecoder()) return;
  for (const std::string& path : paths) {
    std::uint8_t head[8];
    const std::size_t got = ReadHead(path, head, sizeof head);
    // An empty or unreadable file is refused by the decode, whatever its format.
    if (got == 0 || !NeedsToolkitDecoders(head, got)) continue;
    std::string reason;
    LoadToolkitDecoders(&reason);
    return;
  }
}

}  // namespace ovix
