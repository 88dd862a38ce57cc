#pragma once
// Where each file of an exported site lies. The entry files keep their names
// from one export to the next; everything else of an export lies in a folder
// of its own name, so that a page only ever names the files of its own export:
//
//   index.html, embed.html, ovix-viewer.js, poster.jpg
//   ovix-<id>/settings.js
//   ovix-<id>/<width>/<sample>.jpg   one folder per size, largest first in the settings

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame_scale.h"

namespace ovix {

constexpr const char* kPageName = "index.html";
constexpr const char* kEmbedName = "embed.html";
constexpr const char* kViewerScriptName = "ovix-viewer.js";
constexpr const char* kPosterName = "poster.jpg";

/// A new export's id: 12 hex digits from a hash of the movie's identity
/// (`identity`: its path, size, device, inode and modification time, say) and
/// the moment of the export, so that two exports never share one.
std::string NewExportId(const std::string& identity);

/// "ovix-<id>": the folder of export `id`.
std::string ExportFolder(const std::string& id);

/// Whether `name` is an export's folder: "ovix-" and 12 lower-case hex digits.
bool IsExportFolderName(std::string_view name);

/// The export folder whose settings `viewerScript` (an ovix-viewer.js) names,
/// or "" when it names none.
std::string ExportFolderNamedBy(std::string_view viewerScript);

/// "ovix-<id>/settings.js".
std::string SettingsPath(const std::string& id);

/// "ovix-<id>/<width>/": the folder of the frames `width` pixels wide.
std::string SizeFolder(const std::string& id, unsigned width);

/// The sizes a site offers the frames of `full` in, largest first: the
/// halving ladder of SizeLadder and, between the movie's own size and its
/// half, one of about two thirds of its width (1920: 1920, 1280, 960, 480),
/// so that a box between the two never pulls frames four times its need.
std::vector<FrameSize> SiteSizes(FrameSize full);

/// The name of the file of sample `sample` within a size folder: "0007.jpg".
std::string FrameFileName(std::uint32_t sample);

}  // namespace ovix
