/*
 * Starts a child process with pipes on its standard streams, collects what it writes and reports
 * how it ended. The constructor forks; the child sets up its streams, signals, limits and user and
 * then execs, while the parent keeps the other pipe ends. The waiting methods lean on Pump, which
 * moves what has arrived into m_out and m_err and sets a finished stream's descriptor to -1, the
 * sign the loops test. Finish reaps the child, after which m_reaped keeps Signal and the
 * destructor from touching a pid the system may have given to another process.
 */
#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ovix::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without end. A part of a
// millisecond is cut off, so 0.9 ms left gives 0.
int RemainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Runs only in the forked child. The hard limit is set with the soft one, so an unprivileged child
// cannot raise it again, and _exit skips the exit handlers and stdio buffers inherited from the
// test.
void SetLimit(int resource, unsigned long long value) {
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

}  // namespace

Process::Process(const ProcessLaunch& launch) : m_readLimit(launch.stdoutReadLimit) {
  int in[2], out[2] = {-1, -1}, err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  if (!launch.closeStdout && launch.stdoutPath.empty() && pipe2(out, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  if (launch.stdoutPipeSize && fcntl(out[0], F_SETPIPE_SZ, *launch.stdoutPipeSize) < 0)
    throw std::runtime_error("cannot set the size of the output pipe");
  std::vector<std::string> argv{launch.program.empty() ? OVIX_BINARY : launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    if (launch.closeStdout || !launch.stdoutPath.empty())
      close(1);
    else
      dup2(out[1], 1);
    if (!launch.stdoutPath.empty()) {
      const int file = open(launch.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(126);
      // Descriptor 1 is closed above, so the file is usually opened as 1 itself.
      if (file != 1) {
        dup2(file, 1);
        close(file);
      }
    }
    if (launch.closeStdin) close(0);
    if (launch.closeStderr) close(2);
    // The test's own handlers and ignored signals (a background job ignores
    // SIGINT) must not leak into the child.
    for (const int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    // The signal mask survives execv, so a signal blocked in the test would otherwise stay blocked
    // in the child.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(launch.workDir.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : launch.env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (launch.oneCpu) {
      cpu_set_t allowed, one;
      CPU_ZERO(&one);
      if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(126);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &one);
          break;
        }
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
    // Limits come before the change of user, while root may still raise a hard limit; the group
    // goes before the user because setgid needs the privilege that setuid gives up.
    if (launch.fileSizeLimit) SetLimit(RLIMIT_FSIZE, *launch.fileSizeLimit);
    if (launch.addressSpaceLimit) SetLimit(RLIMIT_AS, *launch.addressSpaceLimit);
    if (launch.stackLimit) SetLimit(RLIMIT_STACK, *launch.stackLimit);
    if (launch.runAsUser) {
      if (setgid(*launch.runAsUser) != 0 || setuid(*launch.runAsUser) != 0) _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, and a relative program path is resolved against workDir because
    // chdir came first. Status 127 stands for a failed chdir or execv, 126 for another failed step
    // of the setup.
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: with a write end still open here, read
  // would never report the end of the output.
  close(in[0]);
  close(err[1]);
  if (out[1] >= 0) close(out[1]);
  m_in = in[1];
  m_outFd = out[0];
  m_errFd = err[0];
  fcntl(m_outFd, F_SETFL, O_NONBLOCK);
  fcntl(m_errFd, F_SETFL, O_NONBLOCK);
  // The inputs the tests give are far below a pipe's capacity.
  std::size_t done = 0;
  while (done < launch.input.size()) {
    const ssize_t n = write(m_in, launch.input.data() + done, launch.input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (!launch.keepInputOpen) CloseInput();
}

Process::~Process() {
  if (!m_reaped && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  CloseFd(&m_in);
  CloseFd(&m_outFd);
  CloseFd(&m_errFd);
}

// Waits once and reads at most one 64 KiB buffer from each stream. poll skips a negative
// descriptor, so with both streams closed this only sleeps for timeoutMs.
void Process::Pump(int timeoutMs) {
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[65536];
  for (int k = 0; k < 2; ++k) {
    int* fd = k == 0 ? &m_outFd : &m_errFd;
    std::string& text = k == 0 ? m_out : m_err;
    if (*fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = read(*fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      CloseFd(fd);
      continue;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (k == 0 && m_readLimit && m_out.size() >= *m_readLimit) {
      m_out.resize(*m_readLimit);
      CloseFd(fd);  // the reader goes away, as `head -c N` does
    }
  }
}

bool Process::WaitForOutput(const std::string& text, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (m_out.find(text) == std::string::npos) {
    if (m_outFd < 0 || Clock::now() >= end) return false;
    Pump(std::min(RemainingMs(end), 50));
  }
  return true;
}

bool Process::WaitForEntries(const std::string& directory, std::size_t entries) {
  const auto count = [&directory] {
    std::size_t n = 0;
    if (DIR* dir = opendir(directory.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++n;
      closedir(dir);
    }
    return n;
  };
  // Watched before the first count, so that no change falls between the two.
  const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // A pidfd turns readable when the child exits, which lets one poll watch for the end along with
  // files and output. The child must not have been reaped yet, or the call fails and this throws.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
  if (changes < 0 || ended < 0 ||
      inotify_add_watch(changes, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
    throw std::runtime_error("cannot watch " + directory);
  bool more = false;
  for (;;) {
    more = count() > entries;
    if (more) break;
    pollfd fds[4] = {
        {changes, POLLIN, 0}, {ended, POLLIN, 0}, {m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (poll(fds, 4, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      more = count() > entries;
      break;
    }
    char events[4096];
    // Empties the queue of events, or the next poll would return at once; the descriptor is
    // non-blocking, so read fails when nothing is left.
    while (read(changes, events, sizeof events) > 0) {
    }
    if ((fds[2].revents | fds[3].revents) & (POLLIN | POLLHUP | POLLERR)) Pump(0);
  }
  close(changes);
  close(ended);
  return more;
}

void Process::Signal(int signal) {
  if (!m_reaped) kill(m_pid, signal);
}

void Process::CloseInput() { CloseFd(&m_in); }

// Input left open by keepInputOpen is closed only after the child is reaped, so a child that waits
// for its end runs into the deadline unless CloseInput is called first.
ProcessResult Process::Finish(std::chrono::milliseconds deadline) {
  ProcessResult result;
  const auto end = Clock::now() + deadline;
  while ((m_outFd >= 0 || m_errFd >= 0) && Clock::now() < end) Pump(std::min(RemainingMs(end), 50));
  int status = 0;
  struct rusage usage {};
  for (;;) {
    // Tried before the deadline is checked, so a child that has already exited is not called hung
    // even when a process it started held the pipes open until then.
    const pid_t done = wait4(m_pid, &status, WNOHANG, &usage);
    if (done == m_pid) break;
    if (Clock::now() >= end) {
      result.hung = true;
      kill(m_pid, SIGKILL);
      wait4(m_pid, &status, 0, &usage);
      break;
    }
    Pump(20);
  }
  m_reaped = true;
  CloseFd(&m_in);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + result.signal;
  result.maxRssKb = usage.ru_maxrss;
  result.out = m_out;
  result.err = m_err;
  return result;
}

ProcessLaunch OvixLaunch(std::vector<std::string> args, std::string workDir,
                         std::map<std::string, std::string> env) {
  ProcessLaunch launch;
  launch.args = std::move(args);
  launch.workDir = std::move(workDir);
  launch.env = std::move(env);
  return launch;
}

ProcessResult RunOvixProcess(const ProcessLaunch& launch) { return Process(launch).Finish(); }

}  // namespace ovix::test
