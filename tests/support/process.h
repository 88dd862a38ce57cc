#pragma once
// A run of the built program that the test can watch and disturb while it
// works: standard output read line by line as it comes, signals sent at a
// chosen moment, resource limits and odd standard streams set up in the child,
// and a deadline after which the child counts as hung and is killed.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovix::test {

struct ProcessLaunch {
  std::string program;            // empty: the built ovix
  std::vector<std::string> args;  // arguments after the program name
  std::string workDir = ".";
  std::map<std::string, std::string> env;      // an empty value removes the variable
  std::string input;                           // written to standard input
  bool keepInputOpen = false;                  // stdin stays open after `input` (a wait blocks)
  bool closeStdin = false;                     // the child starts with descriptor 0 closed
  bool closeStdout = false;                    // ... descriptor 1 closed
  std::string stdoutPath;                      // standard output to this file (/dev/full)
  bool closeStderr = false;                    // ... descriptor 2 closed
  std::optional<std::size_t> stdoutReadLimit;  // read this much, then close the pipe (| head -c N)
  // The standard output pipe holds this many bytes (at least a page): a child
  // that writes more than that while the test reads nothing waits in its write.
  std::optional<int> stdoutPipeSize;
  std::optional<unsigned long long> fileSizeLimit;      // RLIMIT_FSIZE in bytes
  std::optional<unsigned long long> addressSpaceLimit;  // RLIMIT_AS in bytes
  std::optional<unsigned long long> stackLimit;         // RLIMIT_STACK: also a new thread's stack
  std::optional<uid_t> runAsUser;                       // setgid/setuid in the child (needs root)
  bool oneCpu = false;  // pin the child to one of the CPUs it may use
};

struct ProcessResult {
  int status = -1;    // exit status, or 128 + signal
  int signal = 0;     // the signal that ended the child, or 0
  bool hung = false;  // the deadline passed and the child was killed
  long maxRssKb = 0;  // the child's peak resident memory, in KiB, as getrusage counts it
  std::string out;
  std::string err;
};

/// A running child. Reading and waiting never block past their deadline.
class Process {
 public:
  explicit Process(const ProcessLaunch& launch);
  ~Process();  // kills and reaps a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return m_pid; }
  /// Reads standard output until it holds `text`; false when the child ends or
  /// the deadline passes first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds deadline);
  /// Waits until the directory `directory` holds more than `entries` entries,
  /// reading what the child writes meanwhile; false when the child ends first.
  /// Wakes on the directory's changes, not on a clock.
  bool WaitForEntries(const std::string& directory, std::size_t entries);
  /// Standard output read so far.
  const std::string& out() const { return m_out; }
  void Signal(int signal);
  /// Closes the child's standard input (ends a wait for Enter).
  void CloseInput();
  /// Reads everything and reaps the child; kills it after `deadline`.
  ProcessResult Finish(std::chrono::milliseconds deadline = std::chrono::seconds(120));

 private:
  void Pump(int timeoutMs);

  pid_t m_pid = -1;
  int m_in = -1, m_outFd = -1, m_errFd = -1;
  std::optional<std::size_t> m_readLimit;
  std::string m_out, m_err;
  bool m_reaped = false;
};

/// A launch with only the arguments, the working directory and the environment set.
ProcessLaunch OvixLaunch(std::vector<std::string> args, std::string workDir,
                         std::map<std::string, std::string> env = {});

/// Runs the built ovix as `launch` says and waits for it (at most two minutes).
ProcessResult RunOvixProcess(const ProcessLaunch& launch);

}  // namespace ovix::test
