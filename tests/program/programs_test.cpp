// The three programs as one family: the same short options for help and the
// version, help that fits a terminal, the version with its copyright and
// licence, and status 2 for a wrong command line -- with nothing done.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

struct Program {
  const char* name;
  std::string path;
};

std::vector<Program> Programs() {
  return {
      {"ovix", OVIX_BINARY}, {"ovix-inspect", OVIX_INSPECT_BINARY}, {"ovix-web", OVIX_WEB_BINARY}};
}

// Without a display, so that an ovix that opened its dialog would say so.
RunResult RunProgram(const Program& program, std::vector<std::string> args) {
  args.insert(args.begin(), program.path);
  ScopedTempDir work;
  return Run(args, work.path(), "", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
}

// Columns as a terminal shows them: one per character.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
  return columns;
}

TEST(Programs, HelpAndVersionAgreeInAllThree) {
  for (const Program& program : Programs()) {
    const RunResult help = RunProgram(program, {"--help"});
    EXPECT_EQ(help.status, 0) << program.name;
    EXPECT_EQ(help.err, "") << program.name;
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program.name + " ", 0), 0u) << help.out;
    for (std::size_t at = 0, end; at < help.out.size(); at = end + 1) {
      end = help.out.find('\n', at);
      const std::string line = help.out.substr(at, end - at);
      EXPECT_LE(Columns(line), 80u) << program.name << ": " << line;
    }
    const RunResult shortHelp = RunProgram(program, {"-h"});
    EXPECT_EQ(shortHelp.status, 0) << program.name;
    EXPECT_EQ(shortHelp.out, help.out) << program.name;

    const RunResult version = RunProgram(program, {"--version"});
    EXPECT_EQ(version.status, 0) << program.name;
    EXPECT_EQ(version.out.rfind(std::string(program.name) + " 1.0\nCopyright (C) 2026 ", 0), 0u)
        << version.out;
    EXPECT_NE(version.out.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos)
        << version.out;
    const RunResult shortVersion = RunProgram(program, {"-V"});
    EXPECT_EQ(shortVersion.status, 0) << program.name;
    EXPECT_EQ(shortVersion.out, version.out) << program.name;
  }
}

TEST(Programs, AWrongCommandLineIsStatusTwoInAllThree) {
  for (const Program& program : Programs()) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus", "a", "b"}, {"a", "b", "--bogus=1"}}) {
      const RunResult run = RunProgram(program, args);
      EXPECT_EQ(run.status, 2) << program.name << " " << args[0];
      EXPECT_EQ(run.out, "") << program.name;
      EXPECT_EQ(run.err.rfind(std::string(program.name) + ": unknown option ", 0), 0u)
          << program.name << ": " << run.err;
    }
  }
}

// In ovix only -h, -V and -o are options: any other word with one minus is
// an ordinary argument, so "-x" makes three arguments and the dialog opens
// (here: cannot, without a display).
TEST(Programs, OvixTakesOnlyItsThreeShortOptions) {
  const Program ovix = Programs()[0];
  const RunResult dash = RunProgram(ovix, {"-x", "dir", "2"});
  EXPECT_EQ(dash.out, "Invalid amount of parameters.\nStarting GUI...\n\n");
  EXPECT_EQ(dash.status, 2);
  const RunResult missing = RunProgram(ovix, {"dir", "2", "-o"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ovix: -o needs FILE\nTry 'ovix --help' for the options.\n");
  EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace ovix::test
