#pragma once
// What this process writes to standard error (file descriptor 2) while the
// object lives: libraries print there directly, past any log target.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/fixtures.h"

namespace ovix::test {

class StderrCapture {
 public:
  StderrCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(m_file), STDERR_FILENO);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(m_file);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  /// Stops capturing and returns everything written meanwhile.
  std::string Text() {
    Restore();
    return StreamText(m_file);
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }
  std::FILE* m_file;
  int m_saved;
};

}  // namespace ovix::test
