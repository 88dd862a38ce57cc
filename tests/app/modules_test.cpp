// The dialog and the toolkit's image decoders are modules, found from the
// program's own folder and loaded only when a run needs them: a program
// without them still converts JPEG and PNG photos, and says why it cannot
// do the rest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "support/fixtures.h"
#include "support/written_movie.h"
#include "text/printable_text.h"

namespace ovix::test {
namespace {

PhotoFormat FormatOfSuffix(const std::string& suffix) {
  if (suffix == "jpg") return PhotoFormat::kJpeg;
  return suffix == "png" ? PhotoFormat::kPng : PhotoFormat::kBmp;
}

// A copy of the built ovix in `folder`/bin, with or without the dialog
// module in its installed place, and a directory of JPEG photos.
class ProgramCopy {
 public:
  ProgramCopy() {
    MakeDirs(m_root / "bin");
    WriteFile(program(), ReadFile(OVIX_BINARY));
    chmod(program().c_str(), 0755);
    for (const char* suffix : {"jpg", "png", "bmp"}) {
      MakeDirs(photos(suffix));
      for (int i = 0; i < 4; ++i)
        WriteFrame(photos(suffix) + "/f" + std::to_string(i) + "." + suffix, 32, 24, i,
                   FormatOfSuffix(suffix));
    }
  }
  std::string program() const { return m_root / "bin/ovix"; }
  // Four photos of the same pictures in each format.
  std::string photos(const std::string& suffix = "jpg") const { return m_root / suffix; }
  // The dialog module where an install puts it, holding `bytes`.
  void InstallModule(const std::string& bytes) const {
    const std::string folder = m_root / ("bin/" OVIX_MODULES_FROM_PROGRAMS);
    MakeDirs(folder);
    WriteFile(folder + "/ovix-dialog.so", bytes);
  }
  RunResult Run(const std::vector<std::string>& args,
                std::map<std::string, std::string> env = {}) const {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), args.begin(), args.end());
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    return test::Run(argv, m_root.path(), "\n", env);
  }

 private:
  ScopedTempDir m_root;
};

TEST(DialogModule, AMissingOrBrokenModuleIsAClearErrorWithStatusTwo) {
  const struct {
    const char* name;
    bool install;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"missing", false, "", "ovix-dialog.so is in none of the folders "},
      {"not a shared object", true, "not ELF", "ovix-dialog.so: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCopy copy;
    if (c.install) copy.InstallModule(c.bytes);
    const RunResult run = copy.Run({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "Starting GUI...\n\n");
    const std::string message = "ovix: the dialog cannot be loaded: ";
    EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
  }
}

TEST(DialogModule, IsFoundWhereAnInstallPutsIt) {
  ProgramCopy copy;
  copy.InstallModule(ReadFile(OVIX_DIALOG_MODULE));
  // Without a display, the words about it come from the module itself.
  const RunResult run = copy.Run({});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the dialog needs a display"), std::string::npos) << run.err;
}

TEST(Modules, AProgramWithoutThemConvertsJpegAndPngPhotosAsBefore) {
  ProgramCopy copy;
  for (const char* suffix : {"jpg", "png"}) {
    SCOPED_TRACE(suffix);
    const std::string photos = copy.photos(suffix);
    const RunResult run = copy.Run({photos, "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string copied = WithoutTimes(ReadFile(photos + "/output.mov"));
    ASSERT_EQ(RunOvix({photos, "2"}, photos, "\n").status, 0);
    EXPECT_EQ(copied, WithoutTimes(ReadFile(photos + "/output.mov")));
  }
}

TEST(Modules, WithoutTheToolkitsDecodersAPhotoThatNeedsThemIsAClearError) {
  ProgramCopy copy;
  const RunResult run = copy.Run({copy.photos("bmp"), "2"});
  EXPECT_EQ(run.status, 1);
  // Every photo is loaded in turn up to the first that fails.
  EXPECT_NE(run.out.find("Loading: f0.bmp"), std::string::npos) << run.out;
  const std::string expected = "cannot use image " + Quoted(copy.photos("bmp") + "/f0.bmp") +
                               ": its format needs the toolkit's decoders, which cannot be "
                               "loaded: ovix-toolkit-images.so is in none of the folders ";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(copy.photos("bmp") + "/output.mov"));
}

TEST(Modules, AConsoleRunMapsTheToolkitOnlyForPhotosThatNeedItAndFfmpegNever) {
  ScopedTempDir dir;
  const std::string toolkit = "libwx|libgtk|libgdk-|ovix-toolkit-images|ovix-dialog";
  std::map<std::string, std::string> movies;
  for (const std::string suffix : {"jpg", "png", "bmp"}) {
    SCOPED_TRACE(suffix);
    const std::string photos = dir / suffix;
    MakeDirs(photos);
    for (int i = 0; i < 4; ++i)
      WriteFrame(photos + "/f" + std::to_string(i) + "." + suffix, 32, 24, i,
                 FormatOfSuffix(suffix));
    const RunResult run = RunOvix({photos, "2"}, photos, "\n", {{"LD_DEBUG", "files"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> objects = LoadedObjects(run.err);
    ASSERT_FALSE(objects.empty()) << "the loader told nothing: " << run.err;
    EXPECT_EQ(AnyLoaded(objects, toolkit), suffix == "bmp") << run.err;
    if (suffix == "bmp") {
      EXPECT_TRUE(AnyLoaded(objects, "/ovix-toolkit-images\\.so$")) << run.err;
    }
    EXPECT_FALSE(AnyLoaded(objects, "libav|ovix-video")) << run.err;
    movies[suffix] = WithoutTimes(ReadFile(photos + "/output.mov"));
  }
  // The same pictures, losslessly stored, make the same movie.
  EXPECT_EQ(movies["bmp"], movies["png"]);
}

}  // namespace
}  // namespace ovix::test
