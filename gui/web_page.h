#pragma once
// The web page that Make QTVR can make beside the movie: the site of
// ovix-web, written into a folder next to the image directory.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "web/web_run.h"

namespace ovix {

/// The folder for the web page of the images in `directory`: beside it,
/// named after it with "-web" appended ("/photos/vase" gives
/// "/photos/vase-web"). Empty with the reason when that folder would lie
/// inside `directory`, whose files at any depth are the photos: for the
/// root, or when the folder is a link into `directory`.
std::string WebFolderFor(const std::string& directory, std::string* err);

/// Runs ExportSite for `options` on a thread of its own and calls `waiting`
/// on this thread every few milliseconds until it ends, with the number of
/// frames written so far and their count (0 of 0 until it is known). As
/// ExportSite: false with the message, and then nothing of the site is left.
bool ExportSiteWhileWaiting(
    WebOptions options, const std::function<void(std::uint32_t done, std::uint32_t count)>& waiting,
    std::ostream& out, std::ostream& warnings, std::string* err);

}  // namespace ovix
