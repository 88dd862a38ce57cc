#include "gui/web_page.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "text/printable_text.h"
#include "web/site_output.h"

namespace ovix {

namespace {

// `path` resolved through every link, or empty when it does not exist.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsWithin(const std::string& path, const std::string& directory) {
  if (directory == "/") return true;
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          path[directory.size()] == '/');
}

}  // namespace

std::string WebFolderFor(const std::string& directory, std::string* err) {
  // The directory's own name, as the picker gave it ("/a/b/" is "/a/b");
  // "." and ".." name no folder to put one beside, so those are resolved.
  std::string path = TrimTrailingSlashes(directory);
  std::string name = path.substr(path.rfind('/') + 1);
  const std::string real = Resolved(path);
  if (name.empty() || name == "." || name == "..") {
    path = real;
    name = path.substr(path.rfind('/') + 1);
  }
  if (path.empty() || name.empty()) {
    *err = "there is no folder beside " + Quoted(directory) + " to write it to";
    return {};
  }
  const std::string folder = path + "-web";
  // Where it is written, through every link: the folder itself when it is
  // there (it may be a link), otherwise the folder it is made in.
  std::string target = Resolved(folder);
  if (target.empty()) {
    const std::size_t slash = folder.rfind('/');
    const std::string parent = Resolved(slash == std::string::npos ? "."
                                        : slash == 0               ? "/"
                                                                   : folder.substr(0, slash));
    if (!parent.empty())
      target = parent + "/" + folder.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  if (!real.empty() && !target.empty() && IsWithin(target, real)) {
    *err = Quoted(folder) + " leads into " + Quoted(directory) +
           ", whose files are the photos; nothing is written there";
    return {};
  }
  return folder;
}

bool ExportSiteWhileWaiting(
    WebOptions options, const std::function<void(std::uint32_t done, std::uint32_t count)>& waiting,
    std::ostream& out, std::ostream& warnings, std::string* err) {
  std::atomic<std::uint64_t> progress{0};  // done in the low half, the count in the high
  const auto told = options.framesWritten;
  options.framesWritten = [&progress, told](std::uint32_t done, std::uint32_t count) {
    // The workers finish in any order: keep the highest count of frames done.
    const std::uint64_t now = (std::uint64_t{count} << 32) | done;
    std::uint64_t seen = progress.load();
    while (seen < now && !progress.compare_exchange_weak(seen, now)) {
    }
    if (told) told(done, count);
  };
  // The export's own streams, copied out once it has ended.
  std::ostringstream said, warned;
  std::string why;
  bool made = false;
  bool ended = false;
  std::mutex mutex;
  std::condition_variable end;
  std::thread exporter([&] {
    const bool result = ExportSite(options, said, warned, &why);
    std::lock_guard<std::mutex> lock(mutex);
    made = result;
    ended = true;
    end.notify_one();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended) {
      end.wait_for(lock, std::chrono::milliseconds(40));
      const std::uint64_t now = progress.load();
      lock.unlock();
      waiting(static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32));
      lock.lock();
    }
  }
  exporter.join();
  out << said.str();
  warnings << warned.str();
  if (!made) *err = why;
  return made;
}

}  // namespace ovix
