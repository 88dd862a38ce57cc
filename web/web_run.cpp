#include "web/web_run.h"

#include <ostream>
#include <set>
#include <string_view>

#include "movie/movie_file.h"
#include "movie/movie_reader.h"
#include "movie/object_description.h"
#include "program/exit_status.h"
#include "program/options.h"
#include "text/plural.h"
#include "web/frame_export.h"
#include "web/page.h"
#include "web/site_output.h"
#include "web/text_escape.h"
#include "web/viewer_settings.h"

namespace ovix {
namespace {

constexpr std::string_view kUsage = "Usage: ovix-web [OPTION]... MOVIE OUTDIR\n";

constexpr std::string_view kHelp =
    "Turns a QuickTime VR object movie into a web page that plays it in any\n"
    "browser: OUTDIR/index.html and the views in OUTDIR/frames/. The page works\n"
    "opened from disk and from any web server, and loads nothing from elsewhere.\n"
    "\n"
    "  --title TEXT  the page's title and the viewer's label (default: the movie's name)\n"
    "  --autoplay    turn the object on its own until the viewer is touched\n"
    "  --force       write into an OUTDIR that is not empty, replacing only the\n"
    "                files of the page\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when the page was written, 1 otherwise (nothing is left half-written).\n";

std::string Quoted(const std::string& path) { return "'" + ValidUtf8(path) + "'"; }

}  // namespace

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
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "Object movie" : name;
}

bool ExportSite(const WebOptions& options, std::ostream& out, std::ostream& warnings,
                std::string* err) {
  // One open for the description and the frames, so that the offsets the
  // reader found are those of the bytes that are copied.
  const std::unique_ptr<MovieFile> file = MovieFile::Open(options.movie, err);
  if (!file) return false;
  const ObjectDescription movie = std::move(ReadMovie(*file)->description);
  ViewerSettings settings;
  if (!SettingsFor(movie, options.autoplay, &settings, err)) {
    *err = Quoted(options.movie) + ": " + *err;
    return false;
  }
  for (const Finding& problem : movie.problems) {
    warnings << "ovix-web: warning: " << Quoted(options.movie) << " at " << problem.path
             << " (offset " << problem.offset << "): " << problem.message << "\n";
  }
  auto frames = FrameExporter::Create(*file, movie, err);
  if (!frames) return false;
  auto site = SiteOutput::Create(options.outDir, options.force, err);
  if (!site) return false;

  const std::set<std::uint32_t> samples(settings.frames.begin(), settings.frames.end());
  const auto stopped = [&] {
    if (!options.stop || !options.stop->IsCancelled()) return false;
    *err = "stopped by signal " + std::to_string(options.stop->Signal()) + "; nothing was written";
    return true;
  };
  Bytes jpeg;
  for (std::uint32_t sample : samples) {
    if (stopped()) return false;
    if (!frames->Jpeg(sample, &jpeg, err)) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    if (!site->Write(FrameFileName(sample), bytes, err)) return false;
  }
  const std::string title = options.title.empty() ? DefaultTitle(options.movie) : options.title;
  if (!site->Write("index.html", BuildPage(settings, title), err)) return false;
  if (stopped() || !site->Commit(err)) return false;

  out << ValidUtf8(TrimTrailingSlashes(options.outDir)) << "/index.html: " << settings.columns
      << " x " << settings.rows << " views"
      << (settings.viewStates > 1 ? " in " + std::to_string(settings.viewStates) + " view states"
                                  : std::string())
      << ", " << Plural(samples.size(), "frame", "frames") << " "
      << (frames->copies() ? "copied" : "encoded as JPEG") << "\n";
  return true;
}

int RunWeb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CancellationToken* stop) {
  static const std::vector<OptionSpec> kOptions = {
      {"title", "a text"}, {"autoplay"}, {"force"}, {"help"}, {"version"}};
  const CommandLine line = ReadCommandLine(args, kOptions, SingleDash::Option);
  WebOptions options;
  options.stop = stop;
  const std::vector<std::string>& operands = line.arguments;
  const auto usageError = [&](const std::string& message) {
    err << "ovix-web: " << message << "\n" << kUsage << "Try 'ovix-web --help' for more.\n";
    return kExitFailure;
  };
  for (const GivenOption& option : line.options) {
    if (option.name == "help") {
      out << kUsage << kHelp;
      return kExitOk;
    } else if (option.name == "version") {
      out << VersionLine("ovix-web");
      return kExitOk;
    } else if (option.name == "autoplay") {
      options.autoplay = true;
    } else if (option.name == "force") {
      options.force = true;
    } else if (option.name == "title") {
      // An empty title would leave the page and the viewer without a name;
      // it most often comes from an unset shell variable, so it is refused.
      if (option.value.empty()) return usageError("--title needs a text");
      options.title = option.value;
    }
  }
  if (line.problem == CommandLine::Problem::UnknownOption)
    return usageError("unknown option " + Quoted(line.wrong));
  if (!line.ok()) return usageError(line.ProblemText());
  if (operands.size() != 2) {
    return usageError(operands.size() < 2 ? "a MOVIE and an OUTDIR are needed"
                                          : "too many arguments");
  }
  if (operands[0].empty()) return usageError("MOVIE is an empty name");
  if (operands[1].empty())
    return usageError("OUTDIR is an empty name ('.' is the current directory)");
  options.movie = operands[0];
  options.outDir = operands[1];
  std::string message;
  if (!ExportSite(options, out, err, &message)) {
    err << "ovix-web: " << ValidUtf8(message) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace ovix
