#include "frames/image_decode.h"

#include "frames/image_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <turbojpeg.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>

namespace ovix {

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

}  // namespace

bool ReadImageFile(const std::string& path, Bytes* bytes, std::string* reason) {
  // Non-blocking, so that a FIFO named like an image cannot stall the run.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  FdCloser closer{fd};
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // the file shrank while it was read
    got += static_cast<std::size_t>(n);
  }
  bytes->resize(got);
  if (bytes->empty()) {
    *reason = "the file is empty";
    return false;
  }
  return true;
}

namespace {

bool IsJpeg(const Bytes& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

bool DecodeJpeg(const Bytes& bytes, wxImage* image, std::string* reason) {
  std::unique_ptr<void, TjDeleter> decoder(tjInitDecompress());
  if (!decoder) {
    *reason = tjGetErrorStr2(nullptr);
    return false;
  }
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                          &colorspace) != 0) {
    *reason = tjGetErrorStr2(decoder.get());
    return false;
  }
  // Data that end before the frame header pass with only a warning and no size.
  if (width <= 0 || height <= 0) {
    const std::string message = tjGetErrorStr2(decoder.get());
    *reason = message != "No error" ? message : "the JPEG data hold no picture";
    return false;
  }
  // The toolkit's image takes ownership of a malloc'd pixel buffer.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  auto* pixels = static_cast<unsigned char*>(std::malloc(size));
  if (!pixels) {
    *reason = "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels";
    return false;
  }
  const int rc = tjDecompress2(decoder.get(), bytes.data(), bytes.size(), pixels, width, 0, height,
                               TJPF_RGB, TJFLAG_ACCURATEDCT);
  if (rc != 0) {
    const std::string message = tjGetErrorStr2(decoder.get());
    // Most warnings (extraneous bytes, for instance) leave a whole picture; a
    // file that ends early does not.
    if (tjGetErrorCode(decoder.get()) == TJERR_FATAL ||
        message.find("Premature end") != std::string::npos) {
      std::free(pixels);
      *reason = message;
      return false;
    }
  }
  image->SetData(pixels, width, height);
  return true;
}

// Collects what the toolkit's handlers log while one image is decoded, on
// whichever thread decodes it.
class LogCapture : public wxLog {
 public:
  LogCapture() {
    if (wxThread::IsMain())
      m_previous = wxLog::SetActiveTarget(this);
    else
      m_previous = wxLog::SetThreadActiveTarget(this);
  }
  ~LogCapture() override {
    if (wxThread::IsMain())
      wxLog::SetActiveTarget(m_previous);
    else
      wxLog::SetThreadActiveTarget(m_previous);
  }
  const std::string& text() const { return m_text; }

 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override {
    if (level > wxLOG_Warning) return;
    if (!m_text.empty()) m_text += "; ";
    m_text += msg.utf8_string();
  }

 private:
  wxLog* m_previous = nullptr;
  std::string m_text;
};

bool DecodeWithToolkit(const Bytes& bytes, wxImage* image, std::string* reason) {
  LogCapture log;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  if (image->LoadFile(stream, wxBITMAP_TYPE_ANY, -1) && image->IsOk()) return true;
  *reason = log.text().empty() ? "not an image in a format this program can read" : log.text();
  return false;
}

}  // namespace

bool DecodeImageBytes(Bytes bytes, wxImage* image, std::string* reason) {
  if (!CheckDeclaredSize(bytes.data(), bytes.size(), reason)) return false;
  PrepareForToolkitDecoder(&bytes);
  return IsJpeg(bytes) ? DecodeJpeg(bytes, image, reason) : DecodeWithToolkit(bytes, image, reason);
}

bool DecodeImageFile(const std::string& path, wxImage* image, std::string* reason) {
  Bytes bytes;
  return ReadImageFile(path, &bytes, reason) && DecodeImageBytes(std::move(bytes), image, reason);
}

}  // namespace ovix
