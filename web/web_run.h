#pragma once
// ovix-web: the command line, and the export from a movie to a site.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "program/cancellation.h"
#include "web/site_output.h"
#include "web/viewer_settings.h"

namespace ovix {

struct WebOptions {
  std::string movie;
  std::string outDir;
  std::string title;  // empty: named after the movie
  bool autoplay = false;
  bool force = false;
  /// What the command line sets over the movie's own settings.
  ViewerOverrides overrides;
  /// Told after the files of each frame of the page are written, with the
  /// number written so far and their count, from the worker thread that
  /// wrote them.
  std::function<void(std::uint32_t done, std::uint32_t count)> framesWritten;
  /// Cancelled when the export is to stop; it then stops between two frames
  /// and leaves nothing behind. Once the commit has begun (the first file is
  /// moved into OUTDIR) the export goes through, and has succeeded.
  const CancellationToken* stop = nullptr;
  /// Told each step of writing the site (a seam for tests).
  SiteSteps siteSteps;
  /// The most bytes the export writes, frames and pages together; by
  /// default ExportByteLimit of the movie's size.
  std::optional<std::uint64_t> byteLimit;
};

/// The title of a page made from `moviePath` without --title: the movie's
/// file name without its extension, or the directory's name for ovix's own
/// "output.mov".
std::string DefaultTitle(const std::string& moviePath);

/// Writes the site for `options`. False with a message naming the file and
/// the reason; then nothing of the site is left behind.
bool ExportSite(const WebOptions& options, std::ostream& out, std::ostream& warnings,
                std::string* err);

/// Runs ovix-web with the arguments after the program name; `stop` as in
/// WebOptions. Returns the exit status: 0 when the site was written (or help
/// or the version was asked for), 1 on any error, with the message on `err`.
int RunWeb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CancellationToken* stop = nullptr);

}  // namespace ovix
