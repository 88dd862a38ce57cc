#pragma once
// Frame sources for movie tests, and an environment variable set for one scope.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "movie/frame_source.h"

namespace ovix::test {

/// Frames whose "JPEG" is a run of bytes of a known length: frame i is
/// sizes[i] bytes, each the byte 'A' + i, so that the layout of the media
/// data can be written out by hand. Every frame is width x height unless
/// `sides` says otherwise for it.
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
  void SetFailure(std::uint32_t index, std::string reason) { m_failures.push_back({index, reason}); }

  std::uint32_t FrameCount() const override { return static_cast<std::uint32_t>(m_sizes.size()); }
  const std::string& FramePath(std::uint32_t index) const override { return m_paths[index]; }
  bool EncodeFrame(std::uint32_t index, EncodedFrame* out, std::string* err) const override {
    for (const auto& [failing, reason] : m_failures)
      if (failing == index) {
        *err = reason;
        return false;
      }
    out->jpeg.assign(m_sizes[index], static_cast<std::uint8_t>('A' + index));
    out->width = m_width;
    out->height = m_height;
    for (const Odd& o : m_odd)
      if (o.index == index) out->width = o.width, out->height = o.height;
    return true;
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
