#include "program/options.h"

#include <gtest/gtest.h>

namespace ovix {
namespace {

const std::vector<KnownOption> kSpecs = {
    {"force"}, {"title", "a text"}, {"frames", "a directory"}, {"help", {}, 'h'}};

// Options and arguments as "name=value" and "arg" lines, in the order given.
std::string Shown(const CommandLine& line) {
  std::string shown;
  for (const GivenOption& option : line.options)
    shown += "--" + std::string(option.name) + "=" + option.value + " ";
  for (const std::string& argument : line.arguments) shown += "[" + argument + "] ";
  return shown;
}

TEST(ReadCommandLine, OptionsAnywhereWithTheirValues) {
  struct Case {
    std::vector<std::string> args;
    SingleDash singleDash;
    const char* shown;
  };
  const Case cases[] = {
      {{"a", "--force", "b"}, SingleDash::Option, "--force= [a] [b] "},
      {{"--title", "T", "a", "b"}, SingleDash::Option, "--title=T [a] [b] "},
      {{"a", "b", "--title=T=U"}, SingleDash::Option, "--title=T=U [a] [b] "},
      {{"--title=", "a"}, SingleDash::Option, "--title= [a] "},
      // A value is the next argument, whatever it looks like.
      {{"--title", "--force", "a"}, SingleDash::Option, "--title=--force [a] "},
      {{"--frames", "-", "a"}, SingleDash::Option, "--frames=- [a] "},
      // "--" ends the options; a lone "-" and an empty argument are arguments.
      {{"--", "--force", "-h"}, SingleDash::Option, "[--force] [-h] "},
      {{"-", "", "--force"}, SingleDash::Option, "--force= [-] [] "},
      {{"-h", "a"}, SingleDash::Option, "--help= [a] "},
      // As arguments, single-dash words are counts, not options.
      {{"DIR", "-3", "--force"}, SingleDash::Argument, "--force= [DIR] [-3] "},
      {{"-h", "-x"}, SingleDash::Argument, "[-h] [-x] "},
      // Repeats are kept, in order: the last one wins where it matters.
      {{"--title=A", "--title", "B"}, SingleDash::Option, "--title=A --title=B "},
  };
  for (const Case& c : cases) {
    const CommandLine line = ReadCommandLine(c.args, kSpecs, c.singleDash);
    EXPECT_TRUE(line.ok()) << c.shown << ": " << line.ProblemText();
    EXPECT_EQ(Shown(line), c.shown);
  }
}

TEST(ReadCommandLine, AWrongOptionStopsTheReadingAndIsNamed) {
  struct Case {
    std::vector<std::string> args;
    SingleDash singleDash;
    CommandLine::Problem problem;
    const char* text;
    const char* shownBefore;  // what was read before the wrong option
  };
  using P = CommandLine::Problem;
  const Case cases[] = {
      {{"--force", "--fast", "--title", "T"},
       SingleDash::Option,
       P::UnknownOption,
       "unknown option --fast",
       "--force= "},
      // No prefixes: "--for" is not "--force".
      {{"--for"}, SingleDash::Option, P::UnknownOption, "unknown option --for", ""},
      // A switch takes no value.
      {{"a", "--force=1"},
       SingleDash::Option,
       P::UnknownOption,
       "unknown option --force=1",
       "[a] "},
      {{"-x", "a"}, SingleDash::Option, P::UnknownOption, "unknown option -x", ""},
      {{"-hh"}, SingleDash::Option, P::UnknownOption, "unknown option -hh", ""},
      {{"---force"}, SingleDash::Option, P::UnknownOption, "unknown option ---force", ""},
      {{"-3", "--frames"},
       SingleDash::Argument,
       P::MissingValue,
       "--frames needs a directory",
       "[-3] "},
      {{"a", "--title"}, SingleDash::Option, P::MissingValue, "--title needs a text", "[a] "},
  };
  for (const Case& c : cases) {
    const CommandLine line = ReadCommandLine(c.args, kSpecs, c.singleDash);
    EXPECT_EQ(line.problem, c.problem) << c.text;
    EXPECT_EQ(line.ProblemText(), c.text);
    EXPECT_EQ(Shown(line), c.shownBefore) << c.text;
  }
}

}  // namespace
}  // namespace ovix
