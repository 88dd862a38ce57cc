/*
 * Runs the ovix-web command: RunWeb reads the command line into WebOptions, and ExportSite turns
 * one movie into a site. The export settles everything it can before touching the output
 * directory, then worker threads write each distinct picture in every size. Small copies of some
 * of them decide the drag direction, after which the settings, scripts and pages that depend on it
 * are written. Commit comes last, and a failure or a stop signal before it ends the export with a
 * message.
 */
#include "web/web_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <string_view>

#include "frames/decode_budget.h"
#include "frames/frame_scale.h"
#include "frames/frame_workers.h"
#include "movie/movie_file.h"
#include "movie/movie_reader.h"
#include "movie/object_checks.h"
#include "movie/object_description.h"
#include "program/exit_status.h"
#include "program/options.h"
#include "text/plural.h"
#include "text/printable_text.h"
#include "views/view_frames.h"
#include "web/drag_direction.h"
#include "web/frame_export.h"
#include "web/page.h"
#include "web/site_layout.h"
#include "web/site_output.h"
#include "web/viewer_settings.h"

namespace ovix {
namespace {

// Kept apart from the help because usage errors print it too.
constexpr std::string_view kUsage = "Usage: ovix-web [OPTION]... MOVIE OUTDIR\n";

constexpr std::string_view kHelp =
    "Turns a QuickTime VR object movie into a web site that plays it in any\n"
    "browser: OUTDIR/index.html, OUTDIR/embed.html for an iframe, the viewer\n"
    "element OUTDIR/ovix-viewer.js, and the views in several sizes in a folder\n"
    "OUTDIR/ovix-ID/ of this export's own. The site works opened from disk and\n"
    "from any web server, and loads nothing from elsewhere.\n"
    "\n"
    "  --title TEXT  the page's title and the viewer's label (default: the\n"
    "                movie's name)\n"
    "  --autoplay    turn the object on its own until the viewer is touched\n"
    "  --reverse-drag\n"
    "                turn the drag's pan the other way from the one chosen\n"
    "  --drag-as-movie\n"
    "                the drag keeps the movie's controls (by default it follows\n"
    "                the pictures, when they show which way the object turned)\n"
    "  --start COLUMN,ROW\n"
    "                the view shown first, counted from 0 (default: the one\n"
    "                nearest the movie's start angles)\n"
    "  --force       write into an OUTDIR that is not empty, replacing only the\n"
    "                files of the page and the folder of the export it replaces\n"
    "  -h, --help    show this help and exit\n"
    "  -V, --version show the version and exit\n"
    "\n"
    "Exit status: 0 when the page was written, 1 when it was not (nothing is left\n"
    "half-written), 2 for a wrong command line.\n";

// What tells this movie apart from others, for the export's id.
std::string MovieIdentity(const std::string& path, std::uint64_t size) {
  // The path and size alone serve when stat fails. Device, inode and modification time also tell
  // apart a file that was replaced by another of the same size under the same name.
  std::string identity = path + "/" + std::to_string(size);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    identity += "/" + std::to_string(info.st_dev) + "/" + std::to_string(info.st_ino) + "/" +
                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return identity;
}

}  // namespace

// A file called output.mov takes the name of its folder: "Chair/output.mov" gives "Chair", while
// "./output.mov" has no telling folder and gives "output". Any other name loses only its last
// extension, so "a.b.mov" gives "a.b".
std::string DefaultTitle(const std::string& moviePath) {
  const std::string path = TrimTrailingSlashes(moviePath);
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "output.mov" && slash != std::string::npos && slash > 0) {
    const std::string directory = path.substr(0, slash);
    const std::size_t up = directory.rfind('/');
    const std::string parent = up == std::string::npos ? directory : directory.substr(up + 1);
    if (!parent.empty() && parent != "." && parent != "..") return parent;
  }
  const std::size_t dot = name.rfind('.');
  // A dot in first place is part of the name, not the start of an extension; cutting there would
  // leave nothing.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "Object movie" : name;
}

// Returns true only after the commit. Until then `err` holds the reason for a failure, and the
// summary on `out` is printed for a finished site alone.
bool ExportSite(const WebOptions& options, std::ostream& out, std::ostream& warnings,
                std::string* err) {
  // One open for the description and the frames, so that the offsets the
  // reader found are those of the bytes that are copied.
  const std::unique_ptr<MovieFile> file = MovieFile::Open(options.movie, err);
  if (!file) return false;
  const ObjectDescription movie = std::move(ReadMovie(*file)->description);
  const bool object = movie.kind == MovieKind::Qtvr1Object || movie.kind == MovieKind::Qtvr2Object;
  // Checked here because SettingsFor accepts a duration of 0 and only falls back to a default
  // speed. Other kinds of movie pass on, to get SettingsFor's message about their kind.
  if (object && movie.object.viewDuration == 0) {
    *err = Quoted(options.movie) +
           ": the object's viewDuration is 0, so its views have no frames of their own";
    return false;
  }
  ViewerSettings settings;
  // The messages from these two calls do not name the movie, so it is put in front of them here.
  if (!SettingsFor(movie, options.autoplay, &settings, err) ||
      !ApplyOverrides(options.overrides, &settings, err)) {
    *err = Quoted(options.movie) + ": " + *err;
    return false;
  }
  // Problems found while reading do not stop the export; they are reported once the settings have
  // been accepted.
  for (const Finding& problem : movie.problems) {
    warnings << "ovix-web: warning: " << Quoted(options.movie) << " at " << problem.path
             << " (offset " << problem.offset << "): " << PrintableText(problem.message) << "\n";
  }
  settings.title = options.title.empty() ? DefaultTitle(options.movie) : options.title;

  // The distinct pictures the views show, each one file per size, made on the
  // frame workers, each with a reader and decoder of its own. Views whose
  // samples share their picture name the first such sample's file.
  // In sorted tables rather than trees: a movie may have millions of views.
  // The shown samples in order, then sorted (stably) by their picture.
  std::vector<std::uint32_t> byPicture = settings.frames;
  // Sorting by number first matters: the stable sort by picture then keeps the lowest sample at
  // the head of each group, and that one gives the file its name.
  std::sort(byPicture.begin(), byPicture.end());
  byPicture.erase(std::unique(byPicture.begin(), byPicture.end()), byPicture.end());
  std::stable_sort(byPicture.begin(), byPicture.end(), [&](std::uint32_t a, std::uint32_t b) {
    return PictureKey(movie.image, a) < PictureKey(movie.image, b);
  });
  // Each shown sample, with the first sample of its picture.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> firstOfPicture;
  firstOfPicture.reserve(byPicture.size());
  for (std::size_t i = 0; i < byPicture.size(); ++i) {
    // Equal pictures are neighbours by now, so comparing with the previous one is enough;
    // back().second carries the group's first sample along. If samples 4 and 9 share a picture and
    // 7 has its own, the pairs are (4,4), (9,4) and (7,7).
    const bool same =
        i > 0 && PictureKey(movie.image, byPicture[i]) == PictureKey(movie.image, byPicture[i - 1]);
    firstOfPicture.emplace_back(byPicture[i], same ? firstOfPicture.back().second : byPicture[i]);
  }
  // Back in sample order, for the binary search below and so that `samples` comes out ascending.
  std::sort(firstOfPicture.begin(), firstOfPicture.end());
  std::vector<std::uint32_t> samples;
  for (const auto& [sample, first] : firstOfPicture)
    if (sample == first) samples.push_back(sample);
  // Points each view at the sample whose file it will use: in the example above, 9 becomes 4. Each
  // shown sample occurs once in the table, and a second value of 0 sorts no later than its pair,
  // so the search lands on exactly that pair.
  for (std::uint32_t& sample : settings.frames)
    sample = std::lower_bound(firstOfPicture.begin(), firstOfPicture.end(),
                              std::make_pair(sample, std::uint32_t{0}))
                 ->second;
  unsigned workers = FrameWorkerCount(0, static_cast<std::uint32_t>(samples.size()));
  // The limit has to be set before the division below, which reads it back.
  SharedDecodeBudget().SetLimit(DecodeBudgetBytes(workers));
  // Each worker's decoder keeps its reference frames between the samples it
  // exports, outside any claim: no more workers than the budget holds those
  // of (one at least).
  if (const std::uint64_t standing = FrameExporter::StandingBytes(movie); standing > 0) {
    // With a limit of 1000 and 300 standing bytes for each decoder, three workers fit. If not even
    // one fits, one still runs.
    const std::uint64_t fit = SharedDecodeBudget().Limit() / standing;
    workers = static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, workers));
  }
  // One exporter for each worker, found by the worker's number, so the count must be final at this
  // point. Creating them before the output means a movie that cannot be decoded fails without
  // touching OUTDIR.
  std::vector<std::unique_ptr<FrameExporter>> exporters;
  for (unsigned i = 0; i < workers; ++i) {
    exporters.push_back(FrameExporter::Create(*file, movie, err));
    if (!exporters.back()) return false;
  }
  // The site's sizes come from the first picture itself, never from what the
  // sample description declares; every other picture must match it.
  FrameSize own;
  if (!exporters[0]->PictureSize(samples.front(), &own, err)) return false;
  // Replaces the declared size that SettingsFor filled in, before the settings and pages are built
  // from it.
  settings.width = own.width;
  settings.height = own.height;
  const std::vector<FrameSize> sizes = SiteSizes(own);
  const std::string id = NewExportId(MovieIdentity(options.movie, file->Size()));
  // settings.sizes runs parallel to `sizes`: the same index selects the size, its folder and, in
  // the workers, the encoded file.
  for (const FrameSize& size : sizes)
    settings.sizes.push_back({size.width, size.height, SizeFolder(id, size.width)});
  // Returns true and sets the message if a stop was requested. The message promises that nothing
  // was written, so this may only be asked while the site is uncommitted.
  const auto stopped = [&] {
    if (!options.stop || !options.stop->IsCancelled()) return false;
    *err = "stopped by signal " + std::to_string(options.stop->Signal()) + "; nothing was written";
    return true;
  };
  const std::atomic<bool>* stopFlag = options.stop ? &options.stop->Flag() : nullptr;
  bool stoppedWaiting = false;
  auto site = SiteOutput::Create(options.outDir, options.force, err, options.siteSteps, stopFlag,
                                 &stoppedWaiting);
  if (!site) {
    // Called for its message alone, which replaces the one from Create when a signal ended the
    // wait.
    if (stoppedWaiting) stopped();
    return false;
  }

  // What the export has written, against the most one export may write.
  const std::uint64_t limit =
      options.byteLimit ? *options.byteLimit : ExportByteLimit(file->Size());
  std::atomic<std::uint64_t> spent{0};
  // Called from several workers at once. Adding and reading the new total is one atomic step, so
  // two files cannot both slip under the limit. At 900 of 1000 bytes, 100 more pass and 101 fail.
  // A refused amount stays counted, since the refusal ends the export.
  const auto spend = [&](std::size_t bytes, std::string* why) {
    if ((spent += bytes) <= limit) return true;
    *why = Quoted(options.outDir) + ": the site would take more than " + std::to_string(limit) +
           " bytes, the most one export of this movie writes";
    return false;
  };
  // Has to follow the remapping of settings.frames, so that it names a sample the workers really
  // export.
  const std::uint32_t startSample = StartSample(settings);
  // The views the drag's direction is measured on: a few pairs of
  // neighbouring columns of the start row, spread round it, each kept at the
  // smallest size.
  std::vector<std::uint32_t> measured;
  if (!settings.swap && !options.overrides.dragAsMovie && settings.columns > 1) {
    // Eight pairs at most, and never more than there are neighbours in the row.
    const std::uint32_t columns = settings.columns, pairs = std::min<std::uint32_t>(8, columns - 1);
    const std::size_t row =
        (std::size_t{settings.defaultState} * settings.rows + settings.startRow) * columns;
    for (std::uint32_t i = 0; i < pairs; ++i) {
      // For 36 columns the left columns are 0, 4, 8, 13, 17, 21, 26 and 30. The result stays below
      // columns - 1, so c + 1 never leaves the row, and the last column is not paired with the
      // first, which need not adjoin it on an arc.
      const std::uint32_t c = i * (columns - 1) / pairs;
      measured.push_back(settings.frames[row + c]);
      measured.push_back(settings.frames[row + c + 1]);
    }
  }
  // A sample can occur in several pairs; the set serves lookups, while `measured` keeps the order
  // of the pairs. It is constant, so the workers read it without a lock.
  const std::set<std::uint32_t> toMeasure(measured.begin(), measured.end());
  std::map<std::uint32_t, Bytes> small;
  // Guards `small` and `poster` while the workers run; both are read without it after
  // RunOnFrameWorkers has returned.
  std::mutex posterMutex;
  Bytes poster;
  std::atomic<std::uint32_t> framesDone{0};
  const bool made = RunOnFrameWorkers(
      static_cast<std::uint32_t>(samples.size()), workers,
      options.stop ? &options.stop->Flag() : nullptr,
      [&](unsigned worker, std::uint32_t index, std::string* why) {
        const std::uint32_t sample = samples[index];
        std::vector<Bytes> files;
        // Using only the exporter of its own number keeps a worker's reader and decoder from being
        // shared between threads.
        if (!exporters[worker]->Files(sample, sizes, &files, why)) return false;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
          const std::string_view bytes(reinterpret_cast<const char*>(files[k].data()),
                                       files[k].size());
          // The bytes are counted before they are written, so a file that would pass the limit is
          // not started.
          if (!spend(bytes.size(), why) ||
              !site->Write(settings.sizes[k].path + FrameFileName(sample), bytes, why))
            return false;
        }
        if (sample == startSample || toMeasure.count(sample)) {
          std::lock_guard<std::mutex> lock(posterMutex);
          // The copy must come before the move in the next step, which empties files.back(); a
          // start view is often also a measured one. Both take the last file, the smallest size.
          if (toMeasure.count(sample)) small[sample] = files.back();
          if (sample == startSample) poster = std::move(files.back());
        }
        // Runs on the worker's thread and outside the lock, so the callback must bear concurrent
        // calls. Each call gets a number of its own, but the numbers may arrive out of order.
        if (options.framesWritten)
          options.framesWritten(++framesDone, static_cast<std::uint32_t>(samples.size()));
        return true;
      },
      err);
  // Asking for the stop first lets the signal's message win over whatever error the interrupted
  // workers left.
  if (stopped() || !made) return false;

  // Which way the turntable turned, from small copies of those views.
  std::vector<RgbImage> pairs;
  // Images are added in the order of `measured`, left column then right, because SurfaceShift
  // receives them as one flat list.
  for (const std::uint32_t sample : measured) {
    const Bytes& bytes = small[sample];
    const FrameSize full{settings.sizes.back().width, settings.sizes.back().height};
    // Scales down only: a smallest size narrower than the measuring width keeps its own width.
    const unsigned width = std::min<unsigned>(kDragMeasureWidth, full.width);
    RgbImage copy;
    std::string why;
    // A picture that fails to decode leaves an empty image rather than none, so the later pairs
    // stay aligned and the export goes on.
    if (!DecodeJpegScaled(bytes, {width, EvenHeightForWidth(full, width)}, &copy, &why)) copy = {};
    pairs.push_back(std::move(copy));
  }
  // Has to run before BuildSettingsScript below, since it sets the drag direction that goes into
  // the settings.
  const bool followsPictures =
      ChooseDragDirection(SurfaceShift(pairs), options.overrides, &settings);

  // The export's own files are whole; then each entry file, each naming only
  // files already written, the page last.
  const std::string_view posterBytes(reinterpret_cast<const char*>(poster.data()), poster.size());
  // Pages and scripts count against the same byte limit as the pictures.
  const auto entry = [&](const std::string& name, std::string_view bytes) {
    return spend(bytes.size(), err) && site->Write(name, bytes, err);
  };
  if (!entry(SettingsPath(id), BuildSettingsScript(settings)) || !entry(kPosterName, posterBytes) ||
      !entry(kViewerScriptName, BuildViewerScript(SettingsPath(id), settings)) ||
      !entry(kEmbedName, BuildEmbedPage(settings)) || !entry(kPageName, BuildPage(settings)))
    return false;
  bool stoppedInCommit = false;
  // The last look at the stop flag before the site goes live; Commit gets the flag too and reports
  // through stoppedInCommit if it gave up for that reason.
  if (stopped() ||
      !site->Commit(err, options.stop ? &options.stop->Flag() : nullptr, &stoppedInCommit)) {
    if (stoppedInCommit) stopped();
    return false;
  }

  std::string widths;
  for (const FrameSize& size : sizes)
    widths += (widths.empty() ? "" : ", ") + std::to_string(size.width);
  // The frame count is of distinct pictures, so it can be lower than the number of views.
  out << PrintableText(TrimTrailingSlashes(options.outDir)) << "/index.html: " << settings.columns
      << " x " << settings.rows << " views"
      << (settings.viewStates > 1 ? " in " + std::to_string(settings.viewStates) + " view states"
                                  : std::string())
      << ", " << Plural(samples.size(), "frame", "frames") << " "
      << (exporters[0]->copies() ? "copied" : "encoded as JPEG") << ", "
      << (sizes.size() > 1 ? "in widths " : "in width ") << widths << "\n";
  if (movie.views.by() == ViewsBy::kSampleOrder) out << kViewsInSampleOrder << "\n";
  out << (followsPictures ? "the drag follows the pictures"
                          : "the drag follows the movie's controls")
      << (options.overrides.reverseDrag ? ", its pan turned the other way" : "") << "\n";
  return true;
}

// Maps the outcome to an exit status: wrong usage returns kExitTrouble, a failed export
// kExitFailure, and help, version or a finished site kExitOk.
int RunWeb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CancellationToken* stop) {
  static const std::vector<KnownOption> kOptions = {
      {"title", "a text"},     {"autoplay"}, {"reverse-drag"},  {"drag-as-movie"},
      {"start", "COLUMN,ROW"}, {"force"},    {"help", {}, 'h'}, {"version", {}, 'V'}};
  const CommandLine line = ReadCommandLine(args, kOptions, SingleDash::Option);
  WebOptions options;
  options.stop = stop;
  const std::vector<std::string>& operands = line.arguments;
  const auto usageError = [&](const std::string& message) {
    err << "ovix-web: " << message << "\n" << kUsage << "Try 'ovix-web --help' for more.\n";
    return kExitTrouble;
  };
  // Options are handled in the order given, ahead of the check for unknown ones, so a --help that
  // was read is answered even if something else on the line is wrong. A repeated option with a
  // value keeps the last one.
  for (const GivenOption& option : line.options) {
    if (option.name == "help") {
      out << kUsage << kHelp;
      return kExitOk;
    } else if (option.name == "version") {
      out << VersionText("ovix-web");
      return kExitOk;
    } else if (option.name == "autoplay") {
      options.autoplay = true;
    } else if (option.name == "force") {
      options.force = true;
    } else if (option.name == "reverse-drag") {
      options.overrides.reverseDrag = true;
    } else if (option.name == "drag-as-movie") {
      options.overrides.dragAsMovie = true;
    } else if (option.name == "start") {
      std::string message;
      // The message quotes the raw argument, so it is made printable before it reaches the
      // terminal.
      if (!ReadStartView(option.value, &options.overrides, &message))
        return usageError(PrintableText(message));
    } else if (option.name == "title") {
      // An empty title would leave the page and the viewer without a name;
      // it most often comes from an unset shell variable, so it is refused.
      if (option.value.empty()) return usageError("--title needs a text");
      options.title = option.value;
    }
  }
  // An unknown option gets its own wording; line.ok() then catches the remaining problems.
  if (line.problem == CommandLine::Problem::UnknownOption)
    return usageError("unknown option " + Quoted(line.wrong));
  if (!line.ok()) return usageError(line.ProblemText());
  if (operands.size() != 2) {
    return usageError(operands.size() < 2 ? "a MOVIE and an OUTDIR are needed"
                                          : "too many arguments");
  }
  // Empty operands, as from an unset shell variable, are refused by name here instead of failing
  // later as a path.
  if (operands[0].empty()) return usageError("MOVIE is an empty name");
  if (operands[1].empty())
    return usageError("OUTDIR is an empty name ('.' is the current directory)");
  options.movie = operands[0];
  options.outDir = operands[1];
  std::string message;
  bool exported = false;
  try {
    exported = ExportSite(options, out, err, &message);
  } catch (const std::bad_alloc&) {
    // The staging is removed as the stack unwinds.
    message = "not enough memory for " + Quoted(options.movie);
  }
  if (!exported) {
    err << "ovix-web: " << PrintableText(message) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace ovix
