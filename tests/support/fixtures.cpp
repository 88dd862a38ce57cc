/*
 * Supplies what the tests stand on: temporary trees, drawn pictures, plain file access and runs of
 * a program. Pictures are a pure function of size and seed, so a test can redraw a frame and
 * measure how far a decoded one is from it. Both run helpers end in one Process that is started
 * and waited for. Errors differ by helper: writing a fixture throws, while reading or listing
 * something absent just gives an empty result.
 */
#include "support/fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "frames/toolkit_decode.h"
#include "support/process.h"

namespace ovix::test {

namespace {

// Uses lstat so that a symbolic link is unlinked itself and its target stays untouched. Contents
// go before their directory because rmdir takes only empty ones.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);  // tests make unreadable directories
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        RemoveTree(path + "/" + e->d_name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's inside the string, which is why the
  // pattern becomes the path afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovix-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScopedTempDir::~ScopedTempDir() { RemoveTree(m_path); }

void InitToolkitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the toolkit stays initialised until the process exits; a local object would shut
    // it down when the lambda returns.
    static wxInitializer toolkit;
    InstallToolkitDecoders();
  });
}

double MeanDifference(const RgbImage& a, const wxImage& b) {
  return MeanDifference(ToWxImage(a), b);
}

// The false skips clearing the new image, since every byte is overwritten. The pixels must hold
// exactly width * height * 3 bytes, or the copy runs past the buffer or leaves part of it unset.
wxImage ToWxImage(const RgbImage& image) {
  wxImage converted(image.width, image.height, false);
  std::copy(image.pixels.begin(), image.pixels.end(), converted.GetData());
  return converted;
}

RgbImage ToRgbImage(const wxImage& image) {
  RgbImage converted;
  converted.width = image.GetWidth();
  converted.height = image.GetHeight();
  const unsigned char* pixels = image.GetData();
  converted.pixels.assign(pixels, pixels + std::size_t(converted.width) * converted.height * 3);
  return converted;
}

wxImage DrawFrame(int width, int height, int seed) {
  wxImage image(width, height);
  // For width 32 the bar is 4 wide and starts at seed * 37 % 28, so seed 1 covers columns 9 to 12
  // in colour (53, 97, 226). The colour factors are odd, so a channel takes 256 different values
  // before it repeats, even where bar positions coincide.
  const int bar = (seed * 37) % std::max(1, width - width / 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool inBar = x >= bar && x < bar + std::max(1, width / 8);
      const auto r =
          static_cast<unsigned char>(inBar ? (seed * 53) % 256 : x * 255 / std::max(1, width));
      const auto g =
          static_cast<unsigned char>(inBar ? (seed * 97) % 256 : y * 255 / std::max(1, height));
      const auto b = static_cast<unsigned char>(inBar ? 255 - (seed * 29) % 256 : 128);
      image.SetRGB(x, y, r, g, b);
    }
  return image;
}

void WriteFrame(const std::string& path, int width, int height, int seed, wxBitmapType type) {
  InitToolkitOnce();
  wxImage image = DrawFrame(width, height, seed);
  // High quality keeps the compression loss small beside the differences between seeds.
  if (type == wxBITMAP_TYPE_JPEG) image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
  if (!image.SaveFile(wxString::FromUTF8(path), type))
    throw std::runtime_error("cannot write fixture " + path);
}

// Does not initialise the toolkit as WriteFrame does, so InitToolkitOnce must have run for the
// image handlers to exist.
std::string SavedBytes(const wxImage& image, wxBitmapType type) {
  wxMemoryOutputStream stream;
  if (!image.SaveFile(stream, type)) ADD_FAILURE() << "the toolkit cannot write type " << type;
  std::string bytes(stream.GetLength(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

double MeanDifference(const wxImage& a, const wxImage& b) {
  // Real differences end at 255, so this value fails any sensible upper limit instead of comparing
  // unrelated pixels.
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return 1e9;
  const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3;
  const unsigned char* pa = a.GetData();
  const unsigned char* pb = b.GetData();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
  return sum / static_cast<double>(n);
}

// Creates each prefix in turn: "a/b" makes "a", then "a/b". Starting at 1 skips the slash of an
// absolute path. Results of mkdir are ignored, so directories that exist already are fine.
void MakeDirs(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// True for a dangling symbolic link too, as lstat does not follow it.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string StreamText(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  // C requires repositioning between reading and writing a stream; going to the end also keeps
  // later output from overwriting the text.
  std::fseek(file, 0, SEEK_END);
  return text;
}

std::vector<std::string> ListDir(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        names.emplace_back(e->d_name);
    closedir(dir);
  }
  // readdir gives no particular order, so sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Run(const std::vector<std::string>& argv, const std::string& workDir,
              const std::string& input, const std::map<std::string, std::string>& env) {
  ProcessLaunch launch;
  // at() throws std::out_of_range for an empty argv, before anything is started.
  launch.program = argv.at(0);
  launch.args.assign(argv.begin() + 1, argv.end());
  launch.workDir = workDir;
  launch.env = env;
  launch.input = input;
  return Process(launch).Finish();
}

RunResult RunOvix(const std::vector<std::string>& args, const std::string& workDir,
                  const std::string& input, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{OVIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, workDir, input, env);
}

}  // namespace ovix::test
