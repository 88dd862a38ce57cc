/*
 * Gives the tests scratch directories, drawn pictures, plain file access and child processes. A
 * picture is a pure function of its size and seed, so a test can write one with WriteFrame, run
 * the program on it and later compare the decoded result with a fresh DrawFrame of the same seed
 * through MeanDifference. RunOvix puts the program's path in front of the arguments and hands over
 * to Run, which waits for the child to finish. Setup steps that fail in ScopedTempDir or WriteFile
 * throw, while cleanup and MakeDirs ignore errors.
 */
#include "support/fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "frames/video_frames.h"
#include "support/process.h"

namespace ovix::test {

namespace {

// Uses lstat, so a symbolic link is unlinked itself and the directory it points to is left alone.
// A path that does not exist is no error.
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

// The tests decode video in their own process with the decoders linked in,
// in place of the module that the programs load from beside them.
const bool g_videoDecodersLinked = (UseVideoDecoders(&LinkedVideoDecoders()), true);

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so the string must be
  // writable and holds the final name afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovix-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScopedTempDir::~ScopedTempDir() { RemoveTree(m_path); }

RgbImage DrawFrame(int width, int height, int seed) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t(width) * height * 3);
  // The modulus keeps the whole bar inside the picture: at width 64 the bar is 8 wide and starts
  // below 56, so seed 2 gives 74 % 56 = 18 and covers columns 18 to 25.
  const int bar = (seed * 37) % std::max(1, width - width / 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool inBar = x >= bar && x < bar + std::max(1, width / 8);
      unsigned char* p = image.pixels.data() + 3 * (std::size_t(y) * width + x);
      p[0] = static_cast<unsigned char>(inBar ? (seed * 53) % 256 : x * 255 / std::max(1, width));
      p[1] = static_cast<unsigned char>(inBar ? (seed * 97) % 256 : y * 255 / std::max(1, height));
      p[2] = static_cast<unsigned char>(inBar ? 255 - (seed * 29) % 256 : 128);
    }
  return image;
}

void WriteFrame(const std::string& path, int width, int height, int seed, PhotoFormat format) {
  WriteFile(path, EncodePhoto(DrawFrame(width, height, seed), format));
}

double MeanDifference(const RgbImage& a, const RgbImage& b) {
  // Far above 255, the largest real mean, so pictures of different sizes fail any closeness limit.
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return a.pixels.empty() ? 0 : sum / static_cast<double>(a.pixels.size());
}

void MakeDirs(const std::string& path) {
  // Starts at 1 so that a leading slash does not yield an empty name: "/a/b" makes "/a", then
  // "/a/b". An existing directory just makes mkdir fail, which is ignored.
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// True for a dangling symbolic link too, since lstat does not follow it.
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
  // Back to the end, so that later writes append after the text already read.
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
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Run(const std::vector<std::string>& argv, const std::string& workDir,
              const std::string& input, const std::map<std::string, std::string>& env) {
  ProcessLaunch launch;
  launch.program = argv.at(0);
  launch.args.assign(argv.begin() + 1, argv.end());
  launch.workDir = workDir;
  launch.env = env;
  launch.input = input;
  return Process(launch).Finish();
}

std::vector<std::string> LoadedObjects(const std::string& err) {
  std::vector<std::string> objects;
  const std::string mark = "file=";
  for (std::size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at)) {
    at += mark.size();
    // The name ends at a blank or newline: "file=a.so [0]" gives "a.so". With neither, the count
    // is huge and substr stops at the end of the text.
    objects.push_back(err.substr(at, err.find_first_of(" \n", at) - at));
  }
  return objects;
}

// The pattern may match anywhere in a name, so anchor it for an exact match.
bool AnyLoaded(const std::vector<std::string>& objects, const std::string& pattern) {
  const std::regex expression(pattern);
  for (const std::string& object : objects)
    if (std::regex_search(object, expression)) return true;
  return false;
}

RunResult RunOvix(const std::vector<std::string>& args, const std::string& workDir,
                  const std::string& input, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{OVIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, workDir, input, env);
}

}  // namespace ovix::test
