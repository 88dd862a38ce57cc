// The built program in dialog mode: it opens " ovixGUI", and closing the
// window ends it with status 0; without a display it says so and ends with 2.

#include <gtest/gtest.h>

#include <csignal>

#include "support/fixtures.h"

namespace ovix::test {
namespace {

// Starts ovix with the arguments, waits for its dialog window, closes it the
// way a window manager's close box does, and reports what ovix printed and
// its status. A dialog that never shows or never closes is killed.
const char kOpenAndClose[] = R"(
  set -m  # job control (bash has it without a terminal): a background job keeps SIGINT
  "$OVIX" "$@" > "$WORK/out" 2> "$WORK/err" < /dev/null &
  pid=$!
  id=$(timeout 30 xdotool search --sync --onlyvisible --name '^ ovixGUI$' | head -n 1)
  if [ -n "$id" ]; then
    cls=$(xprop -id "$id" WM_CLASS | cut -d= -f2- | cut -c2-); echo "class:$cls"
    if xprop -id "$id" _NET_WM_ICON | grep -q 'not found'; then echo "icon:none"
    else echo "icon:set"; fi
  fi
  if [ -z "$id" ]; then echo "window:none"
  elif [ -n "$STOP_SIGNAL" ]; then kill -s "$STOP_SIGNAL" "$pid"; echo "window:found"
  else "$CLOSE_WINDOW" "$id"; echo "window:found"; fi
  for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid"
  echo "status:$?"
)";

struct DialogRun {
  bool windowFound = false;
  int status = -1;
  std::string out;
  std::string windowClass;  // WM_CLASS as xprop shows it: "instance", "class"
  bool iconSet = false;     // the window carries an icon of its own
};

DialogRun OpenAndClose(const std::vector<std::string>& args, const std::string& stopSignal = "") {
  ScopedTempDir work;
  std::vector<std::string> argv{"/bin/bash", "-c", kOpenAndClose, "open-and-close"};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult run = Run(argv, work.path(), "",
                            {{"OVIX", OVIX_BINARY},
                             {"CLOSE_WINDOW", CLOSE_WINDOW_BINARY},
                             {"WORK", work.path()},
                             {"STOP_SIGNAL", stopSignal}});
  DialogRun result;
  result.windowFound = run.out.find("window:found\n") != std::string::npos;
  const std::size_t status = run.out.find("status:");
  if (status != std::string::npos) result.status = std::stoi(run.out.substr(status + 7));
  result.out = ReadFile(work / "out");
  const std::size_t classAt = run.out.find("class:");
  if (classAt != std::string::npos)
    result.windowClass = run.out.substr(classAt + 6, run.out.find('\n', classAt) - classAt - 6);
  result.iconSet = run.out.find("icon:set\n") != std::string::npos;
  return result;
}

TEST(DialogProgram, OpensTheDialogAndEndsWithStatusZeroWhenItIsClosed) {
  ScopedTempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{}, "Starting GUI...\n\n"},
      {{"one"}, "Invalid amount of parameters.\nStarting GUI...\n\n"},
      {{dir.path(), "2", "three"}, "Invalid amount of parameters.\nStarting GUI...\n\n"},
      {{dir / "missing", "2"}, "Given path is not a valid directory.\nStarting GUI...\n\n"},
      {{dir.path(), "abc"}, "Number of rows is not a valid number.\nStarting GUI...\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    const DialogRun run = OpenAndClose(c.args);
    EXPECT_TRUE(run.windowFound) << "no window titled \" ovixGUI\"";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.printed);
  }
}

// A desktop ties the window to its entry by the entry's StartupWMClass, and
// shows the window's own icon.
TEST(DialogProgram, TheWindowIsTheDesktopEntrysAndCarriesOvixsIcon) {
  const std::string entry = ReadFile(std::string(OVIX_SOURCE_DIR) + "/data/org.ovix.ovix.desktop");
  const std::size_t key = entry.find("\nStartupWMClass=");
  ASSERT_NE(key, std::string::npos) << "the desktop entry names no window class";
  const std::string wmClass = entry.substr(key + 16, entry.find('\n', key + 1) - key - 16);
  const DialogRun run = OpenAndClose({});
  ASSERT_TRUE(run.windowFound);
  EXPECT_EQ(run.windowClass.rfind("\"" + wmClass + "\", ", 0), 0u) << run.windowClass;
  EXPECT_TRUE(run.iconSet) << "the window has the toolkit's generic icon";
}

TEST(DialogProgram, AStopSignalClosesTheDialogAndEndsTheProgramByThatSignal) {
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const DialogRun run = OpenAndClose({}, signal);
    EXPECT_TRUE(run.windowFound);
    EXPECT_EQ(run.status, 128 + (std::string(signal) == "INT" ? SIGINT : SIGTERM));
  }
}

TEST(DialogProgram, WithoutADisplaySaysHowToConvertAndEndsWithStatusTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"one"}}) {
    ScopedTempDir work;
    const RunResult run =
        RunOvix(args, work.path(), "", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, args.empty() ? "Starting GUI...\n\n"
                                    : "Invalid amount of parameters.\nStarting GUI...\n\n");
    EXPECT_NE(run.err.find("needs a display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ovix DIR ROWS"), std::string::npos) << run.err;
    EXPECT_TRUE(ListDir(work.path()).empty()) << "nothing left in the working directory";
  }
}

}  // namespace
}  // namespace ovix::test
