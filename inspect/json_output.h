#pragma once
// One movie as one JSON document: the summary's content, every problem and
// note, and with the atom listing the whole tree.

#include <string>
#include <vector>

#include "inspect/atom_listing.h"
#include "movie/object_description.h"

namespace ovix {

/// `text` as a JSON string literal: each byte that is not part of well-formed
/// UTF-8 becomes U+FFFD, control characters become \u escapes.
std::string JsonString(const std::string& text);

/// The JSON document of `movie`, read from `path`; `atoms` (may be null) adds the listing.
std::string FormatJson(const std::string& path, const ObjectDescription& movie,
                       const std::vector<ListingNode>* atoms);

}  // namespace ovix
