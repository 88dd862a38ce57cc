#pragma once
// The progress of Make QTVR: a box that tells which frame is being loaded and
// encoded, and the "Loading: " line of each frame on the console.

#include <wx/log.h>
#include <wx/progdlg.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/messages.h"
#include "frames/frame_source.h"
#include "gui/prompts.h"
#include "program/console_output.h"

namespace ovix {

/// Drives `box` while the frames are decoded and encoded, and prints the
/// "Loading: " lines to `console`. The workers only store the frame they
/// start; the box follows on the waiting main thread, which lets the windows
/// repaint meanwhile. The box stays short of its end until the file is written.
class MakeProgress : public FrameProgress {
 public:
  MakeProgress(wxProgressDialog& box, std::FILE* console) : m_box(box), m_console(console) {}

  void OnFrameLoading(std::uint32_t index, std::uint32_t, const std::string& path) override {
    m_started.store(index + 1, std::memory_order_relaxed);
    Print(m_console, LoadingLine(path));
  }

  void OnNote(const std::string& note) override { wxLogWarning("%s", ShownText(note)); }

  void OnWaiting(std::uint32_t done, std::uint32_t count) override {
    const std::uint32_t started = m_started.load(std::memory_order_relaxed);
    if (started == 0) return;
    m_box.Update(static_cast<int>(done < count ? done : count - 1),
                 wxString::Format("Loading and encoding frame %u of %u", started, count));
  }

 private:
  wxProgressDialog& m_box;
  std::FILE* m_console;
  std::atomic<std::uint32_t> m_started{0};
};

}  // namespace ovix
