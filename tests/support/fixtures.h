#pragma once
// Fixtures made in the test: scoped directories, small drawn images that
// differ visibly from each other, and runs of the built program.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frames/rgb_image.h"
#include "support/image_writers.h"
#include "support/process.h"

namespace ovix::test {

/// A fresh directory under the system temporary directory, removed with its
/// whole tree when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

/// An image whose content depends on `seed`: a colour ramp and a bar whose
/// position and colour encode the seed, so that frames can be told apart
/// after JPEG compression.
RgbImage DrawFrame(int width, int height, int seed);
/// Writes DrawFrame(width, height, seed) to `path` in `format`.
void WriteFrame(const std::string& path, int width, int height, int seed,
                PhotoFormat format = PhotoFormat::kPng);
/// Mean absolute difference per channel of two same-sized images; 1e9 when
/// their sizes differ.
double MeanDifference(const RgbImage& a, const RgbImage& b);

void MakeDirs(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
/// Everything written so far to the temporary stream `file`; later writes go on at its end.
std::string StreamText(std::FILE* file);
/// The names in `directory`, sorted; "." and ".." left out.
std::vector<std::string> ListDir(const std::string& directory);

/// How a finished run ended: status, signal, standard output and error.
using RunResult = ProcessResult;

/// Runs `argv` (argv[0] is the program path) in `workDir`, with `input` as
/// standard input (its end follows it), extra environment entries in `env`
/// (an empty value removes the variable), and waits for it.
RunResult Run(const std::vector<std::string>& argv, const std::string& workDir = ".",
              const std::string& input = "",
              const std::map<std::string, std::string>& env = {});

/// The shared objects that a run loaded, as the dynamic loader tells them on
/// standard error when the run has LD_DEBUG=files.
std::vector<std::string> LoadedObjects(const std::string& err);
/// True when any of `objects` holds a match of the regular expression `pattern`.
bool AnyLoaded(const std::vector<std::string>& objects, const std::string& pattern);

/// Runs the built ovix with `args`.
RunResult RunOvix(const std::vector<std::string>& args, const std::string& workDir = ".",
                  const std::string& input = "",
                  const std::map<std::string, std::string>& env = {});

}  // namespace ovix::test
