#include "app/console_run.h"

#include "app/console_text.h"
#include "collect/dir_walk.h"
#include "frames/image_decode.h"
#include "frames/image_header.h"

namespace ovix {

namespace {

// Prints "Loading: " and the file's name as each frame is loaded.
class LoadingLines : public FrameProgress {
 public:
  explicit LoadingLines(std::FILE* out) : m_out(out) {}
  void OnFrameLoading(std::uint32_t, std::uint32_t, const std::string& path) override {
    Print(m_out, LoadingLine(path));
  }

 private:
  std::FILE* m_out;
};

int Fail(const ConsoleStreams& io, const std::string& message) {
  Print(io.out, message);
  WaitForEnter(fileno(io.in));
  return kExitFailure;
}

// The width check needs the photos: the first one's header gives their width.
// A photo that cannot be read is left to the conversion to report.
std::string CheckWidthAgainstPhotos(const MovieSettings& settings, const PathList& paths) {
  if (settings.width == 0) return {};
  Bytes bytes;
  std::string reason;
  DeclaredSize size;
  if (!ReadImageFile(paths.front(), &bytes, &reason) ||
      !ReadDeclaredSize(bytes.data(), bytes.size(), &size))
    return {};
  return CheckWidth(settings, size.width);
}

}  // namespace

int RunConsoleConversion(std::uint32_t rows, const std::string& directory,
                         const std::string& outputPath, const ConsoleStreams& io,
                         ConversionOptions options) {
  const auto cancelled = [&options] {
    return options.cancellation && options.cancellation->IsCancelled();
  };
  Print(io.out, "Scanning Directory:\n" + PrintableName(directory) + "\n\n");
  WalkOptions walk;
  if (options.cancellation) walk.cancelled = &options.cancellation->Flag();
  walk.report = [&io](const std::string& message) { Print(io.err, PrintableName(message) + "\n"); };
  const PathList paths = ScanImageFiles(directory, walk);
  // Stopped during the walk: the list may be partial, and the caller ends the
  // process with the signal.
  if (cancelled()) return kExitFailure;
  if (paths.empty())
    return Fail(io,
                "No supported images found in the given directory "
                "(png|bmp|jpg|gif|tif|tga|xpm)\nPress Enter to exit");
  if (paths.size() > UINT32_MAX || !IsValidRowCount(rows, static_cast<std::uint32_t>(paths.size())))
    return Fail(io,
                "Number of rows is not a valid divisor for the number of images in the given "
                "directory\nPress Enter to exit");

  const std::string widthProblem = CheckWidthAgainstPhotos(options.settings, paths);
  if (!widthProblem.empty()) {
    Print(io.err, "ovix: " + PrintableName(widthProblem) + "\n");
    return kExitUsage;
  }

  LoadingLines loading(io.out);
  options.progress = &loading;
  std::string err;
  if (!ConvertToMovie(paths, rows, outputPath, options, &err)) {
    if (cancelled()) return kExitFailure;  // the caller ends with the signal
    Print(io.err, "Error: " + PrintableName(err) + "\n");
    return Fail(io, "Press Enter to exit");
  }
  Print(io.out, "\nOperation Completed\nPress Enter to exit");
  WaitForEnter(fileno(io.in));
  return kExitOk;
}

}  // namespace ovix
