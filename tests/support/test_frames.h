#pragma once
// Frame sources for movie tests, and an environment variable set for one scope.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frames/frame_source.h"

namespace ovix::test {

/// Frames whose "JPEG" is a run of bytes of a known length: frame i is
/// sizes[i] bytes, each the byte 'A' + i, so that the layout of the media
/// data can be written out by hand. Every frame is width x height unless
/// `SetSide` says otherwise for it. It counts the frames it encodes.
class FixedFrames : public FrameSource {
 public:
  FixedFrames(std::vector<std::uint32_t> sizes, std::uint32_t width, std::uint32_t height)
      : m_sizes(std::move(sizes)), m_width(width), m_height(height) {
    for (std::size_t i = 0; i < m_sizes.size(); ++i)
      m_paths.push_back("/frames/frame" + std::to_string(i) + ".png");
  }
  /// sizes 1000, 1100, 1200, ... for `count` frames.
  static FixedFrames Stepped(std::uint32_t count, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) sizes.push_back(1000 + 100 * i);
    return FixedFrames(sizes, width, height);
  }
  void SetSide(std::uint32_t index, std::uint32_t width, std::uint32_t height) {
    m_odd.push_back({index, width, height});
  }
  /// Frame `index` cannot be decoded, for `reason`.
  void SetFailure(std::uint32_t index, std::string reason) {
    m_failures.push_back({index, reason});
  }

  std::uint32_t FrameCount() const override { return static_cast<std::uint32_t>(m_sizes.size()); }
  const std::string& FramePath(std::uint32_t index) const override { return m_paths[index]; }
  bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const override {
    for (const auto& [failing, reason_] : m_failures)
      if (failing == index) {
        *reason = reason_;
        return false;
      }
    std::uint32_t width = m_width, height = m_height;
    for (const Odd& o : m_odd)
      if (o.index == index) width = o.width, height = o.height;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.assign(std::size_t{width} * height * 3, 0);
    return true;
  }
  bool EncodeFrame(std::uint32_t index, const RgbImage&, Bytes* jpeg, std::string*) const override {
    jpeg->assign(m_sizes[index], static_cast<std::uint8_t>('A' + index));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_encoded.push_back(index);
    return true;
  }
  /// The frames encoded so far, in the order their encoding finished.
  std::vector<std::uint32_t> Encoded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_encoded;
  }

 private:
  struct Odd {
    std::uint32_t index, width, height;
  };
  std::vector<std::uint32_t> m_sizes;
  std::vector<std::string> m_paths;
  std::vector<Odd> m_odd;
  std::vector<std::pair<std::uint32_t, std::string>> m_failures;
  std::uint32_t m_width;
  std::uint32_t m_height;
  mutable std::mutex m_mutex;
  mutable std::vector<std::uint32_t> m_encoded;
};

/// Another source's frames, each held back until the next `lead` frames have
/// been decoded: frame k finishes after frames k+1 ... k+lead, so the frames
/// reach the movie in the opposite order from the one they finish in. Needs
/// as many workers as frames, all of which take a frame at once (a fault in
/// the workers leaves the test waiting, until ctest's timeout fails it).
class StaggeredFrames : public FrameSource {
 public:
  StaggeredFrames(const FrameSource& inner, std::uint32_t lead) : m_inner(inner), m_lead(lead) {}

  std::uint32_t FrameCount() const override { return m_inner.FrameCount(); }
  const std::string& FramePath(std::uint32_t index) const override {
    return m_inner.FramePath(index);
  }
  bool DecodeFrame(std::uint32_t index, RgbImage* image, std::string* reason) const override {
    const std::uint32_t last = std::min(index + m_lead, FrameCount() - 1);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
      for (std::uint32_t k = index + 1; k <= last; ++k)
        if (std::find(m_done.begin(), m_done.end(), k) == m_done.end()) return false;
      return true;
    });
    lock.unlock();
    const bool ok = m_inner.DecodeFrame(index, image, reason);
    lock.lock();
    m_done.push_back(index);
    m_changed.notify_all();
    return ok;
  }
  bool EncodeFrame(std::uint32_t index, const RgbImage& image, Bytes* jpeg,
                   std::string* reason) const override {
    return m_inner.EncodeFrame(index, image, jpeg, reason);
  }
  /// The order in which frames finished decoding.
  std::vector<std::uint32_t> Finished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
  }

 private:
  const FrameSource& m_inner;
  std::uint32_t m_lead;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  mutable std::vector<std::uint32_t> m_done;
};

/// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

}  // namespace ovix::test
