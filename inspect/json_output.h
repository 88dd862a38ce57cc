#pragma once
// One movie as one JSON document: the summary's content, every problem and
// note, and with the atom listing the whole tree.

#include <string>
#include <vector>

#include "inspect/atom_listing.h"
#include "movie/object_description.h"

namespace ovix {

/// `text` as a JSON string literal. Bytes that are not UTF-8 are taken as Latin-1.
std::string JsonString(const std::string& text);

/// The JSON document of `movie`, read from `path`; `atoms` (may be null) adds the listing.
std::string FormatJson(const std::string& path, const ObjectDescription& movie,
                       const std::vector<ListingNode>* atoms);

}  // namespace ovix
