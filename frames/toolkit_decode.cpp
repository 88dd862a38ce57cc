#include "frames/toolkit_decode.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>

#include <new>
#include <string>
#include <utility>

#include "frames/image_decode.h"
#include "frames/image_header.h"

namespace ovix {

namespace {

class LogCapture;

// The capture of the decode running on this thread, if any.
thread_local LogCapture* t_capture = nullptr;

// Collects the messages that the toolkit's handlers log while one image is
// decoded, on whichever thread decodes it: the messages alone, without the
// time stamp and level that a log target would add. The checks the toolkit
// makes of itself (its assertions), which damaged files set off, come here
// too instead of to standard error, each as one line.
class LogCapture : public wxLog {
 public:
  LogCapture() {
    t_capture = this;
    if (wxThread::IsMain())
      m_previous = wxLog::SetActiveTarget(this);
    else
      m_previous = wxLog::SetThreadActiveTarget(this);
  }
  ~LogCapture() override {
    t_capture = nullptr;
    if (wxThread::IsMain())
      wxLog::SetActiveTarget(m_previous);
    else
      wxLog::SetThreadActiveTarget(m_previous);
  }
  const std::string& text() const { return m_text; }

  void AddAssertion(const wxString& condition, const wxString& message) {
    std::string line = "the toolkit's check (" + condition.utf8_string() + ") failed";
    if (!message.empty()) line += " (" + message.utf8_string() + ")";
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    Add(line);
  }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level > wxLOG_Warning) return;
    Add(msg.utf8_string());
  }

 private:
  void Add(const std::string& text) {
    if (!m_text.empty()) m_text += "; ";
    m_text += text;
  }

  wxLog* m_previous = nullptr;
  std::string m_text;
};

wxAssertHandler_t g_previousAssertHandler = nullptr;

// Assertions outside a decode go where they went before.
void OnToolkitAssertion(const wxString& file, int line, const wxString& function,
                        const wxString& condition, const wxString& message) {
  if (t_capture)
    t_capture->AddAssertion(condition, message);
  else if (g_previousAssertHandler)
    g_previousAssertHandler(file, line, function, condition, message);
}

}  // namespace

void CatchToolkitAssertions() {
  static const bool caught = [] {
    g_previousAssertHandler = wxSetAssertHandler(OnToolkitAssertion);
    return true;
  }();
  static_cast<void>(caught);
}

void InstallToolkitDecoders() {
  wxInitAllImageHandlers();
  CatchToolkitAssertions();
  SetOtherFormatDecoder(DecodeWithToolkit);
}

bool DecodeWithToolkit(Bytes bytes, RgbImage* image, std::string* reason) {
  PrepareForToolkitDecoder(&bytes);
  LogCapture log;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  // The handlers are tried in turn, as loading with wxBITMAP_TYPE_ANY tries
  // them, but here, so that a failure is the handlers' own words without
  // the toolkit's closing "Unknown image data format.".
  bool claimed = false;
  wxImage decoded;
  for (wxObject* object : wxImage::GetHandlers()) {
    auto* handler = static_cast<wxImageHandler*>(object);
    if (!handler->CanRead(stream)) continue;
    claimed = true;
    if (decoded.LoadFile(stream, handler->GetType(), -1) && decoded.IsOk()) {
      const unsigned char* pixels = decoded.GetData();
      const std::size_t count = std::size_t(decoded.GetWidth()) * decoded.GetHeight();
      try {
        image->pixels.assign(pixels, pixels + count * 3);
        image->alpha.clear();
        if (decoded.HasAlpha()) {
          image->alpha.assign(decoded.GetAlpha(), decoded.GetAlpha() + count);
        } else if (decoded.HasMask()) {
          // A GIF's transparent colour, say: the masked pixels are alpha 0.
          const unsigned char r = decoded.GetMaskRed(), g = decoded.GetMaskGreen(),
                              b = decoded.GetMaskBlue();
          image->alpha.assign(count, 255);
          for (std::size_t i = 0; i < count; ++i)
            if (pixels[i * 3] == r && pixels[i * 3 + 1] == g && pixels[i * 3 + 2] == b)
              image->alpha[i] = 0;
        }
      } catch (const std::bad_alloc&) {
        *reason = "not enough memory for " + std::to_string(decoded.GetWidth()) + " x " +
                  std::to_string(decoded.GetHeight()) + " pixels";
        return false;
      }
      image->width = decoded.GetWidth();
      image->height = decoded.GetHeight();
      return true;
    }
    stream.SeekI(0);
  }
  if (!claimed)
    *reason = "not an image in a format this program can read";
  else
    *reason = log.text().empty() ? "the toolkit's decoder could not read it" : log.text();
  return false;
}

}  // namespace ovix
