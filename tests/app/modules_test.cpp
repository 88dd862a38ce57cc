// The dialog is a module, found from the program's own folder: a program
// without it still converts, and says why the dialog cannot open.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

// A copy of the built ovix in `folder`/bin, with or without the dialog
// module in its installed place, and a directory of JPEG photos.
class ProgramCopy {
 public:
  ProgramCopy() {
    MakeDirs(m_root / "bin");
    WriteFile(program(), ReadFile(OVIX_BINARY));
    chmod(program().c_str(), 0755);
    MakeDirs(m_root / "photos");
    for (int i = 0; i < 4; ++i)
      WriteFrame(m_root / ("photos/f" + std::to_string(i) + ".jpg"), 32, 24, i,
                 wxBITMAP_TYPE_JPEG);
  }
  std::string program() const { return m_root / "bin/ovix"; }
  std::string photos() const { return m_root / "photos"; }
  // The dialog module where an install puts it, holding `bytes`.
  void InstallModule(const std::string& bytes) const {
    const std::string folder = m_root / ("bin/" OVIX_MODULES_FROM_PROGRAMS);
    MakeDirs(folder);
    WriteFile(folder + "/ovix-dialog.so", bytes);
  }
  RunResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv, m_root.path(), "\n", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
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

TEST(DialogModule, AProgramWithoutItConvertsAsBefore) {
  ProgramCopy copy;
  const RunResult run = copy.Run({copy.photos(), "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string copied = ReadFile(copy.photos() + "/output.mov");
  ASSERT_EQ(RunOvix({copy.photos(), "2"}, copy.photos(), "\n").status, 0);
  EXPECT_EQ(copied, ReadFile(copy.photos() + "/output.mov"));
}

}  // namespace
}  // namespace ovix::test
