#include "app/console_run.h"

#include <new>

#include "app/console_text.h"

namespace ovix {

namespace {

// Prints each directory that cannot be listed to the error stream, and
// "Loading: " and the file's name as each frame is loaded.
class ConsoleProgress : public DirectoryProgress {
 public:
  explicit ConsoleProgress(const ConsoleStreams& io) : m_io(io) {}
  void OnUnlistable(const std::string& message) override {
    Print(m_io.err, PrintableText(message) + "\n");
  }
  void OnNote(const std::string& note) override {
    Print(m_io.err, "ovix: " + PrintableText(note) + "\n");
  }
  void OnFrameLoading(std::uint32_t, std::uint32_t, const std::string& path) override {
    Print(m_io.out, LoadingLine(path));
  }

 private:
  const ConsoleStreams& m_io;
};

int Fail(const ConsoleStreams& io, const std::string& message) {
  Print(io.out, message);
  WaitForEnter(fileno(io.in));
  return kExitFailure;
}

}  // namespace

int RunConsoleConversion(std::uint32_t rows, const std::string& directory,
                         const std::string& outputPath, const ConsoleStreams& io,
                         const ConversionOptions& options) {
  Print(io.out, "Scanning Directory:\n" + PrintableText(directory) + "\n\n");
  ConsoleProgress progress(io);
  std::string err;
  DirectoryConversion result = DirectoryConversion::Failed;
  try {
    result = ConvertDirectory(directory, rows, outputPath, options, progress, &err);
  } catch (const std::bad_alloc&) {
    // What the run had begun (the movie's temporary file) is removed as the
    // stack unwinds.
    err = "not enough memory for " + Quoted(directory);
  }
  switch (result) {
    case DirectoryConversion::Written:
      Print(io.out, "\nOperation Completed\nPress Enter to exit");
      WaitForEnter(fileno(io.in));
      return kExitOk;
    case DirectoryConversion::Stopped:
      return kExitFailure;  // the caller ends the process with the signal
    case DirectoryConversion::NoImages:
      return Fail(io,
                  "No supported images found in the given directory "
                  "(png|bmp|jpg|gif|tif|tga|xpm)\nPress Enter to exit");
    case DirectoryConversion::RowsNotDivisor:
      return Fail(io,
                  "Number of rows is not a valid divisor for the number of images in the given "
                  "directory\nPress Enter to exit");
    case DirectoryConversion::WidthTooLarge:
      // A usage error found by the scan: nothing is written, no wait.
      Print(io.err, "ovix: " + PrintableText(err) + "\n");
      return kExitUsage;
    case DirectoryConversion::Failed:
      break;
  }
  Print(io.err, "Error: " + PrintableText(err) + "\n");
  return Fail(io, "Press Enter to exit");
}

}  // namespace ovix
