/*
 * Turns a command line into one report per movie and an exit status. RunInspect reads the options
 * and rejects bad usage before a movie is opened, then hands each path to Inspect, which wraps
 * InspectMovie so that running out of memory ends one movie and not the run. InspectMovie opens
 * and reads the movie, writes the JSON or text report, then exports the frames when a directory
 * was given. Statuses are combined with std::max, so their numeric order must stay valid,
 * problems, unreadable.
 */
#include "inspect/inspect_run.h"

#include <algorithm>
#include <new>

#include "inspect/atom_listing.h"
#include "inspect/frame_export.h"
#include "inspect/json_output.h"
#include "inspect/summary.h"
#include "movie/movie_reader.h"
#include "program/options.h"
#include "text/printable_text.h"
#include "views/view_frames.h"

namespace ovix {

namespace {

constexpr char kUsage[] =
    "Usage: ovix-inspect [OPTION]... MOVIE...\n"
    "Shows what each QuickTime VR object movie holds and what is wrong with it.\n"
    "\n"
    "  --atoms       list every atom with its offset, size and fields\n"
    "  --json        write one JSON document per movie\n"
    "  --frames DIR  write every view into DIR as rowR-columnC.jpg (or .png for\n"
    "                codecs other than JPEG), counted from 0, in row-major order\n"
    "  -h, --help    show this help\n"
    "  -V, --version show the version\n"
    "\n"
    "Exit status: 0 when every movie is a valid object movie, 1 when one has\n"
    "problems or is not an object movie, 2 when one cannot be read as QuickTime\n"
    "at all, or for a usage error.\n";

struct Options {
  bool atoms = false;
  bool json = false;
  // Empty means no frames are exported, which is why RunInspect refuses an empty value for
  // --frames.
  std::string framesDirectory;
  std::vector<std::string> movies;
};

int InspectMovie(const std::string& path, const Options& options, std::ostream& out,
                 std::ostream& errors) {
  std::string err;
  const std::unique_ptr<MovieFile> file = MovieFile::Open(path, &err);
  if (!file) {
    errors << "ovix-inspect: " << PrintableText(err) << "\n";
    return kInspectUnreadable;
  }
  const std::unique_ptr<MovieReading> movie = ReadMovie(*file);
  // A reference into `movie`, which must stay alive as long as `d` is used.
  const ObjectDescription& d = movie->description;
  std::vector<ListingNode> atoms;
  if (options.atoms) atoms = ListAtoms(*movie, *file);
  if (options.json) {
    out << FormatJson(path, d, options.atoms ? &atoms : nullptr);
  } else {
    out << FormatSummary(path, d);
    if (options.atoms) out << "  atoms:\n" << FormatAtomTree(atoms);
  }

  int status = kInspectValid;
  // A plain QuickTime movie gets the problems status even when its problem list is empty. Notes do
  // not affect the status.
  if (d.kind == MovieKind::NotQuickTime)
    status = kInspectUnreadable;
  else if (d.kind == MovieKind::PlainQuickTime || !d.problems.empty())
    status = kInspectProblems;

  // The report is already written by now, so a failed export adds an error and raises the status,
  // for example from 0 to 2, but takes nothing back.
  if (!options.framesDirectory.empty()) {
    if (d.kind != MovieKind::Qtvr1Object && d.kind != MovieKind::Qtvr2Object) {
      errors << "ovix-inspect: " << PrintableText(path)
             << ": not an object movie, so it has no views to write\n";
    } else {
      std::size_t written = 0;
      if (!ExportFrames(*file, d, options.framesDirectory, &written, &err)) {
        errors << "ovix-inspect: " << PrintableText(err) << "\n";
        status = kInspectUnreadable;
      } else if (d.views.by() == ViewsBy::kSampleOrder) {
        // The JSON document stays whole: it says "views_by" itself.
        (options.json ? errors : out)
            << (options.json ? "ovix-inspect: " : "") << kViewsInSampleOrder << "\n";
      }
    }
  }
  return status;
}

int Inspect(const std::string& path, const Options& options, std::ostream& out,
            std::ostream& errors) {
  try {
    return InspectMovie(path, options, out, errors);
  } catch (const std::bad_alloc&) {
    errors << "ovix-inspect: not enough memory for " << Quoted(path) << "\n";
    return kInspectUnreadable;
  }
}

}  // namespace

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& errors) {
  static const std::vector<KnownOption> kOptions = {
      {"atoms"}, {"json"}, {"frames", "a directory"}, {"help", {}, 'h'}, {"version", {}, 'V'}};
  const CommandLine line = ReadCommandLine(args, kOptions, SingleDash::Option);
  Options options;
  options.movies = line.arguments;
  // Options are handled in order and before `line.ok()` is checked, so a --help found here prints
  // the usage and returns at once, whatever problem the line has.
  for (const GivenOption& option : line.options) {
    if (option.name == "help") {
      out << kUsage;
      return kInspectValid;
    } else if (option.name == "version") {
      out << VersionText("ovix-inspect");
      return kInspectValid;
    } else if (option.name == "atoms") {
      options.atoms = true;
    } else if (option.name == "json") {
      options.json = true;
    } else if (option.name == "frames") {
      options.framesDirectory = option.value;
      if (options.framesDirectory.empty()) {
        errors << "ovix-inspect: --frames needs a directory\n" << kUsage;
        return kInspectUnreadable;
      }
    }
  }
  if (!line.ok()) {
    errors << "ovix-inspect: " << PrintableText(line.ProblemText()) << "\n" << kUsage;
    return kInspectUnreadable;
  }
  if (options.movies.empty()) {
    errors << "ovix-inspect: no movie given\n" << kUsage;
    return kInspectUnreadable;
  }
  // Frame files are named by view state, row, column and frame, not by movie, so a second movie's
  // views would replace the first's.
  if (!options.framesDirectory.empty() && options.movies.size() > 1) {
    errors << "ovix-inspect: --frames takes one movie\n";
    return kInspectUnreadable;
  }
  int status = kInspectValid;
  for (std::size_t i = 0; i < options.movies.size(); ++i) {
    if (i > 0 && !options.json) out << "\n";
    // Keeps the worst status so far: movies giving 0, 2 and 1 end with 2, and the third is still
    // reported.
    status = std::max(status, Inspect(options.movies[i], options, out, errors));
  }
  return status;
}

}  // namespace ovix
