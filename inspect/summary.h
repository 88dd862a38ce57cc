#pragma once
// The summary of one movie, as ovix-inspect prints it: the kind, the matrix,
// the angles, the settings by name, the image track, then every problem and
// note with its atom path and byte offset.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/object_description.h"

namespace ovix {

/// The names of the bits set in `controlSettings` ("wrap pan", ...), and of
/// any unknown bits as "bit N".
std::vector<std::string> ControlSettingNames(std::uint32_t controlSettings);
/// The names of the bits set in `animationSettings`.
std::vector<std::string> AnimationSettingNames(std::uint32_t animationSettings);
/// "grabber-scroller", ..., or "unknown".
const char* MovieTypeName(std::uint16_t movieType);

/// The summary of `movie`, read from `path`, one "field: value" line each.
std::string FormatSummary(const std::string& path, const ObjectDescription& movie);

/// "PATH at offset N: MESSAGE".
std::string FormatFinding(const Finding& finding);

}  // namespace ovix
