#pragma once
// Fixtures made in the test: scoped directories, small drawn images that
// differ visibly from each other, and runs of the built program.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <wx/image.h>

#include "frames/rgb_image.h"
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

/// Initialises the toolkit's non-GUI part once, and makes its image handlers
/// the decoder of the formats other than JPEG.
void InitToolkitOnce();

/// The pixels of `image` in the toolkit's image, and back, for drawing
/// fixtures and comparing pictures.
wxImage ToWxImage(const RgbImage& image);
RgbImage ToRgbImage(const wxImage& image);

/// An image whose content depends on `seed`: a colour ramp and a bar whose
/// position and colour encode the seed, so that frames can be told apart
/// after JPEG compression.
wxImage DrawFrame(int width, int height, int seed);
/// Writes DrawFrame(width, height, seed) to `path` in the format `type`.
void WriteFrame(const std::string& path, int width, int height, int seed,
                wxBitmapType type = wxBITMAP_TYPE_PNG);
/// The file the toolkit writes for `image` in the format `type`, as bytes; a
/// test failure, and what was written, when the toolkit cannot write it.
std::string SavedBytes(const wxImage& image, wxBitmapType type);
/// Mean absolute difference per channel of two same-sized images.
double MeanDifference(const wxImage& a, const wxImage& b);
double MeanDifference(const RgbImage& a, const wxImage& b);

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

/// Runs the built ovix with `args`.
RunResult RunOvix(const std::vector<std::string>& args, const std::string& workDir = ".",
                  const std::string& input = "",
                  const std::map<std::string, std::string>& env = {});

}  // namespace ovix::test
