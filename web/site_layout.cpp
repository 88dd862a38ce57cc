/*
 * Names an export's folders and files and chooses its frame sizes. An id from NewExportId goes
 * through ExportFolder into the settings and frame paths; ExportFolderNamedBy recovers the folder
 * from a viewer script, so both directions must keep the same name format.
 */
#include "web/site_layout.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace ovix {
namespace {

// FNV-1a, 64 bits: enough to tell exports apart, not a guard against anyone.
std::uint64_t Hash(const std::string& bytes, std::uint64_t hash = 14695981039346656037ull) {
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string NewExportId(const std::string& identity) {
  // Tells apart two calls in one process that read the same clock value; the process id does so
  // between processes.
  static std::atomic<unsigned> exports{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string moment =
      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "/" +
      std::to_string(getpid()) + "/" + std::to_string(exports++);
  // The shift leaves 48 bits, zero-padded to the 12 digits that IsExportFolderName demands.
  char id[16];
  std::snprintf(id, sizeof id, "%012llx",
                static_cast<unsigned long long>(Hash(moment, Hash(identity)) >> 16));
  return id;
}

std::string ExportFolder(const std::string& id) { return "ovix-" + id; }

// SiteOutput checks names here before deleting folders, so a looser test would widen what an
// export may remove.
bool IsExportFolderName(std::string_view name) {
  constexpr std::string_view kPrefix = "ovix-";
  return name.size() == kPrefix.size() + 12 && name.substr(0, kPrefix.size()) == kPrefix &&
         std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ExportFolderNamedBy(std::string_view viewerScript) {
  // The settings path stands in the script as a string: "ovix-<id>/settings.js".
  constexpr std::string_view kTail = "/settings.js\"";
  for (std::size_t at = viewerScript.find("\"ovix-"); at != std::string_view::npos;
       at = viewerScript.find("\"ovix-", at + 1)) {
    const std::string_view folder = viewerScript.substr(at + 1, 17);
    // A full 17-character match proves that at + 18 is within the script; otherwise the second
    // substr could throw.
    if (IsExportFolderName(folder) && viewerScript.substr(at + 18, kTail.size()) == kTail)
      return std::string(folder);
  }
  return "";
}

std::string SettingsPath(const std::string& id) { return ExportFolder(id) + "/settings.js"; }

std::string SizeFolder(const std::string& id, unsigned width) {
  return ExportFolder(id) + "/" + std::to_string(width) + "/";
}

std::vector<FrameSize> SiteSizes(FrameSize full) {
  std::vector<FrameSize> sizes = SizeLadder(full);
  if (sizes.size() < 2) return sizes;
  // Two thirds of the width, to the nearest even number.
  const auto width = static_cast<unsigned>((std::uint64_t{full.width} * 2 + 3) / 6 * 2);
  // For 1920, 3843 / 6 is 640, doubled 1280. The bounds keep the list strictly descending: a width
  // of 4 yields 2, which is dropped if the next size is already 2.
  if (width > sizes[1].width && width < full.width)
    sizes.insert(sizes.begin() + 1, {width, EvenHeightForWidth(full, width)});
  return sizes;
}

// Four digits are a minimum: sample 12345 becomes "12345.jpg".
std::string FrameFileName(std::uint32_t sample) {
  char name[32];
  std::snprintf(name, sizeof name, "%04u.jpg", sample);
  return name;
}

}  // namespace ovix
