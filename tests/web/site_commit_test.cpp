// How an export takes its place in OUTDIR: a SIGKILL at any step leaves a
// whole page (the old one or the new one) and a next export cleans up after
// it; OUTDIR itself keeps its inode, mode, owner and mount; and the rename of
// index.html decides the status, whatever signal comes after.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "program/stop_signals.h"
#include "support/fixtures.h"
#include "web/site_output.h"
#include "web/web_run.h"

namespace ovix::test {
namespace {

constexpr uid_t kNobody = 65534;  // nobody:nogroup on Debian
constexpr gid_t kNoGroup = 65534;

// How a forked child ended, and what it printed.
struct ChildEnd {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

// Runs `body` in a forked child as user `uid` (when given; needs root), and
// waits for it: what it writes to `out` and `err` comes back, and its return
// value ends the child as a program's main ends it (EndRun).
ChildEnd InChild(const std::function<int(std::ostream& out, std::ostream& err)>& body,
                 uid_t uid = static_cast<uid_t>(-1)) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    std::ostringstream out, err;
    const int status = body(out, err);
    const std::string text = out.str() + '\0' + err.str();
    if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(125);
    close(ends[1]);
    _exit(EndRun(status));
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(ends[0]);
  ChildEnd end;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  const std::size_t split = text.find('\0');
  end.out = text.substr(0, split);
  if (split != std::string::npos) end.err = text.substr(split + 1);
  return end;
}

bool IsWholeJpeg(const std::string& bytes) {
  return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0 &&
         bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.push_back((*it)[1]);
  return found;
}

// What is wrong with the page in `site`: each entry file, and every file it
// names, down to the frames, must be there and whole. "" when nothing is.
std::string PageProblem(const std::string& site) {
  for (const char* page : {"index.html", "embed.html"}) {
    const std::string html = ReadFile(site + "/" + page);
    if (!EndsWith(html, "</html>\n")) return std::string(page) + " is not whole";
    if (html.find("<img src=\"poster.jpg\"") == std::string::npos ||
        html.find("<script src=\"ovix-viewer.js\">") == std::string::npos)
      return std::string(page) + " names other files";
  }
  if (!IsWholeJpeg(ReadFile(site + "/poster.jpg"))) return "poster.jpg is not whole";
  const std::string script = ReadFile(site + "/ovix-viewer.js");
  if (!EndsWith(script, "]}});\n")) return "ovix-viewer.js is not whole";
  const std::vector<std::string> named = Matches(script, "\"(ovix-[0-9a-f]{12}/settings\\.js)\"");
  if (named.size() != 1)
    return "ovix-viewer.js names " + std::to_string(named.size()) + " settings";
  const std::string settings = ReadFile(site + "/" + named[0]);
  if (!EndsWith(settings, "]});\n")) return named[0] + " is not whole";
  const std::vector<std::string> folders = Matches(settings, "\"path\":\"([^\"]+)\"");
  const std::vector<std::string> frames = Matches(settings, "\"([0-9]{4}\\.jpg)\"");
  if (folders.empty() || frames.empty()) return named[0] + " names no frames";
  for (const std::string& folder : folders) {
    for (const std::string& frame : frames) {
      if (!IsWholeJpeg(ReadFile(site + "/" + folder + frame)))
        return folder + frame + " is not whole";
    }
  }
  return "";
}

// The page's title, from index.html.
std::string PageTitle(const std::string& site) {
  const std::vector<std::string> titles = Matches(ReadFile(site + "/index.html"), "<h1>(.*)</h1>");
  return titles.empty() ? std::string() : titles[0];
}

// The names in `site` that are exports' folders or staging.
std::vector<std::string> ExportNames(const std::string& site) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(site)) {
    if (std::regex_match(name, std::regex("ovix-[0-9a-f]{12}")) ||
        name.rfind(".ovix-staging.", 0) == 0)
      names.push_back(name);
  }
  return names;
}

class SiteCommit : public ::testing::Test {
 protected:
  // ovix's movie of `columns` x 2 drawn frames, in a directory `name`.
  std::string OvixMovie(const std::string& name, int columns, int seed) {
    const std::string dir = m_dir / name;
    MakeDirs(dir);
    for (int i = 0; i < columns * 2; ++i)
      WriteFrame(dir + "/view" + std::to_string(10 + i) + ".png", 48, 32, seed + i);
    const RunResult made = RunOvix({dir, "2"}, m_dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    return dir + "/output.mov";
  }

  // Exports `movie` titled `title` into `site` in this process (with --force
  // when `force`); "" or the reason.
  static std::string Export(const std::string& movie, const std::string& site,
                            const std::string& title, SiteSteps steps = {}, bool force = true) {
    WebOptions options;
    options.movie = movie;
    options.outDir = site;
    options.title = title;
    options.force = force;
    options.siteSteps = std::move(steps);
    std::ostringstream out, warnings;
    std::string err;
    return ExportSite(options, out, warnings, &err) ? "" : err;
  }

  ScopedTempDir m_dir;
};

TEST_F(SiteCommit, AKillAtEachStepLeavesAWholePageAndTheNextExportCleansUp) {
  const std::string oldMovie = OvixMovie("old", 3, 0), newMovie = OvixMovie("new", 4, 50);
  const bool root = geteuid() == 0;
  std::vector<std::string> mounts;
  struct UnmountAll {
    std::vector<std::string>& paths;
    ~UnmountAll() {
      for (const std::string& path : paths) umount2(path.c_str(), MNT_DETACH);
    }
  } unmountAll{mounts};
  struct Kind {
    const char* label;
    bool oldSite;  // holds an older export's site and a file of the user's
    std::function<std::string(const std::string& dir)> make;  // "" or why it cannot be made
  };
  const Kind kinds[] = {
      {"a site of an older export", true,
       [](const std::string& dir) {
         MakeDirs(dir);
         return std::string();
       }},
      {"an empty directory of mode 2750", false,
       [](const std::string& dir) {
         MakeDirs(dir);
         return std::string(chmod(dir.c_str(), 02750) == 0 ? "" : "cannot chmod");
       }},
      {"an empty mount point", false,
       [&](const std::string& dir) {
         if (!root) return std::string("needs root, to mount a tmpfs");
         MakeDirs(dir);
         if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16m") != 0)
           return std::string("cannot mount a tmpfs: ") + strerror(errno);
         mounts.push_back(dir);
         return std::string();
       }},
  };
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& kind = kinds[i];
    SCOPED_TRACE(kind.label);
    const auto prepare = [&](const std::string& site) {
      std::string why = kind.make(site);
      if (why.empty() && kind.oldSite) {
        why = Export(oldMovie, site, "old");
        WriteFile(site + "/notes.txt", "mine");
      }
      return why;
    };
    const std::string name = "kind" + std::to_string(i) + "-";
    // The steps of an export of the new movie into such a directory.
    const std::string counted = m_dir / (name + "counted");
    const std::string why = prepare(counted);
    if (!why.empty()) {
      std::printf("skipped: %s: %s\n", kind.label, why.c_str());
      continue;
    }
    std::vector<std::string> steps;
    std::mutex stepsMutex;
    ASSERT_EQ(Export(newMovie, counted, "new",
                     [&](const std::string& step) {
                       std::lock_guard<std::mutex> lock(stepsMutex);
                       steps.push_back(step);
                     }),
              "");
    const auto movedPage = std::find(steps.begin(), steps.end(), "moved index.html");
    ASSERT_NE(movedPage, steps.end());
    ASSERT_NE(std::find(steps.begin(), steps.end(), "flushed"), steps.end());
    if (kind.oldSite) {
      ASSERT_GT(
          std::count_if(steps.begin(), steps.end(),
                        [](const std::string& s) { return s.rfind("removed ovix-", 0) == 0; }),
          3)
          << "the old export's folder goes file by file";
    }
    const std::size_t commit = static_cast<std::size_t>(movedPage - steps.begin());

    for (std::size_t k = 0; k < steps.size(); ++k) {
      SCOPED_TRACE("killed at " + steps[k]);
      const std::string site = m_dir / (name + std::to_string(k));
      ASSERT_EQ(prepare(site), "");
      struct stat before {
      }, after{};
      ASSERT_EQ(stat(site.c_str(), &before), 0);
      std::atomic<std::size_t> seen{0};
      const ChildEnd killed = InChild([&](std::ostream&, std::ostream&) {
        Export(newMovie, site, "new", [&](const std::string&) {
          if (seen++ == k) kill(getpid(), SIGKILL);
        });
        return 0;
      });
      ASSERT_EQ(killed.signal, SIGKILL);
      const bool page = kind.oldSite || k >= commit;
      if (page) {
        EXPECT_EQ(PageProblem(site), "");
        EXPECT_EQ(PageTitle(site), k < commit ? "old" : "new");
      } else {
        EXPECT_FALSE(Exists(site + "/index.html"));
      }
      ASSERT_EQ(stat(site.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_dev, before.st_dev);
      EXPECT_EQ(after.st_mode, before.st_mode);

      // The next export removes the staging and whichever folder no page
      // names; staging alone does not make the directory hold files.
      ASSERT_EQ(Export(oldMovie, site, "again", {}, page), "");
      EXPECT_EQ(PageProblem(site), "");
      EXPECT_EQ(PageTitle(site), "again");
      const std::vector<std::string> left = ExportNames(site);
      ASSERT_EQ(left.size(), 1u) << left.back();
      std::vector<std::string> entries = {"embed.html", "index.html", left[0], "ovix-viewer.js",
                                          "poster.jpg"};
      if (kind.oldSite) entries.insert(entries.begin() + 2, "notes.txt");
      EXPECT_EQ(ListDir(site), entries);
    }
  }
}

TEST_F(SiteCommit, ALiveExportsStagingIsKeptAndAKilledOnesDoesNotCount) {
  const std::string movie = OvixMovie("object", 3, 0);
  const std::string site = m_dir / "site";
  MakeDirs(site + "/.ovix-staging.Killed/ovix-0123456789ab/48");
  WriteFile(site + "/.ovix-staging.Killed/ovix-0123456789ab/48/0000.jpg", "part of a frame");
  std::string err;
  const auto live = SiteOutput::Create(site, false, &err);
  ASSERT_TRUE(live) << err;
  ASSERT_TRUE(live->Write("ovix-aaaaaaaaaaaa/settings.js", "live", &err)) << err;
  // Without --force: the killed staging is no file of the directory's, and
  // the live one is left alone.
  const RunResult run = test::Run({OVIX_WEB_BINARY, movie, site});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> left = ExportNames(site);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(".ovix-staging.", 0), 0u);
  EXPECT_NE(left[0], ".ovix-staging.Killed");
  EXPECT_EQ(PageProblem(site), "");
  // The live export then finds the directory holding a site.
  EXPECT_FALSE(live->Commit(&err));
  EXPECT_EQ(err, "'" + site + "' is not empty (--force replaces the files the page needs in it)");
}

TEST_F(SiteCommit, TwoExportsIntoADirectoryNotYetMadeBothUseIt) {
  // Both find it missing; one makes it, and the other's mkdir fails with
  // EEXIST, which means it is there.
  for (int round = 0; round < 50; ++round) {
    const std::string site = m_dir / ("race" + std::to_string(round));
    std::atomic<int> ready{0};
    std::string errs[2];
    std::unique_ptr<SiteOutput> outputs[2];
    const auto create = [&](int k) {
      ++ready;
      while (ready.load() < 2) {
      }
      outputs[k] = SiteOutput::Create(site, false, &errs[k]);
    };
    std::thread other(create, 1);
    create(0);
    other.join();
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(outputs[k]) << "round " << round << ": " << errs[k];
  }
}

TEST_F(SiteCommit, AWaitForTheDirectorysLockEndsWhenStopped) {
  const std::string site = m_dir / "site";
  MakeDirs(site);
  // Another export holds the directory's lock.
  const int held = open(site.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::atomic<bool> stop{false}, done{false};
  bool stopped = false;
  std::string err;
  std::unique_ptr<SiteOutput> output;
  std::thread waiter([&] {
    output = SiteOutput::Create(site, false, &err, {}, &stop, &stopped);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load()) << "it waits while the lock is held";
  stop = true;
  // The holder keeps the lock for 5 seconds more; the wait ends long before.
  for (int i = 0; i < 500 && !done.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load()) << "the wait did not end when stopped";
  flock(held, LOCK_UN);
  close(held);
  waiter.join();
  EXPECT_FALSE(output);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(err, "stopped");
}

TEST_F(SiteCommit, OutputDirectoryStaysItself) {
  const std::string movie = OvixMovie("object", 3, 0);
  const bool root = geteuid() == 0;
  struct Case {
    const char* label;
    std::function<std::string()> setUp;   // "" or why the case cannot run
    uid_t user = static_cast<uid_t>(-1);  // the export runs as this user
    std::string outDir;                   // as given; relative to the working directory
    std::string workDir;
  };
  const std::string parent = m_dir / "parent";
  const std::string mount = m_dir / "mount";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount};
  std::vector<Case> cases = {
      {"an empty directory of mode 2750",
       [&] {
         MakeDirs(m_dir / "special");
         chmod((m_dir / "special").c_str(), 02750);
         return std::string();
       },
       static_cast<uid_t>(-1), m_dir / "special", "."},
      {"the current directory",
       [&] {
         MakeDirs(m_dir / "here");
         return std::string();
       },
       static_cast<uid_t>(-1), ".", m_dir / "here"},
      {"another user's directory of mode 2750",
       [&] {
         if (!root) return std::string("needs root, to own a directory as another user");
         MakeDirs(m_dir / "theirs");
         chmod((m_dir / "theirs").c_str(), 02750);
         return std::string(
             chown((m_dir / "theirs").c_str(), kNobody, kNoGroup) == 0 ? "" : "cannot chown");
       },
       static_cast<uid_t>(-1), m_dir / "theirs", "."},
      {"an empty mount point",
       [&] {
         if (!root) return std::string("needs root, to mount a tmpfs");
         MakeDirs(mount);
         return std::string(::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16m") == 0
                                ? ""
                                : std::string("cannot mount a tmpfs: ") + strerror(errno));
       },
       static_cast<uid_t>(-1), mount, "."},
      {"a directory the user may write in a parent the user may not",
       [&] {
         MakeDirs(parent + "/site");
         if (root) {
           // The export runs as nobody, who can reach the movie but not
           // write the parent.
           chmod(m_dir.path().c_str(), 0755);
           chmod((m_dir / "object").c_str(), 0755);
           chmod(movie.c_str(), 0644);
           return std::string(
               chown((parent + "/site").c_str(), kNobody, kNoGroup) == 0 ? "" : "cannot chown");
         }
         chmod(parent.c_str(), 0555);
         return std::string();
       },
       root ? kNobody : static_cast<uid_t>(-1), parent + "/site", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string why = c.setUp();
    if (!why.empty()) {
      std::printf("skipped: %s: %s\n", c.label, why.c_str());
      continue;
    }
    const std::string dir = c.outDir == "." ? c.workDir : c.outDir;
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(dir.c_str(), &before), 0);
    const ChildEnd run = InChild(
        [&](std::ostream& out, std::ostream& err) {
          if (chdir(c.workDir.c_str()) != 0) return 3;
          return RunWeb({movie, c.outDir}, out, err);
        },
        c.user);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(c.outDir + "/index.html: 3 x 2 views", 0), 0u) << run.out;
    ASSERT_EQ(stat(dir.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(PageProblem(dir), "");
    EXPECT_EQ(ExportNames(dir).size(), 1u) << "no staging is left";
  }
  chmod(parent.c_str(), 0755);
}

TEST_F(SiteCommit, TheRenameOfThePageDecidesTheStatus) {
  const std::string oldMovie = OvixMovie("old", 3, 0), newMovie = OvixMovie("new", 4, 50);
  struct Case {
    const char* at;  // the step at which SIGINT comes
    bool succeeded;
  };
  for (const Case& c : {Case{"flushed", false}, Case{"moved index.html", true}}) {
    SCOPED_TRACE(c.at);
    const std::string site = m_dir / ("site " + std::string(c.at));
    ASSERT_EQ(Export(oldMovie, site, "old"), "");
    const std::vector<std::string> before = ListDir(site);
    const ChildEnd run = InChild([&](std::ostream& out, std::ostream& err) {
      // As ovix-web's main does it, with a real signal at the step.
      InstallSignalHandlers(false);
      WebOptions options;
      options.movie = newMovie;
      options.outDir = site;
      options.force = true;
      options.stop = &StopToken();
      options.siteSteps = [&](const std::string& step) {
        if (step == c.at) std::raise(SIGINT);
      };
      std::string message;
      const bool written = ExportSite(options, out, err, &message);
      err << message;
      return written ? 0 : 1;
    });
    if (c.succeeded) {
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, site +
                             "/index.html: 4 x 2 views, 8 frames copied, in width 48\n"
                             "the drag follows the movie's controls\n");
      EXPECT_EQ(PageProblem(site), "");
      EXPECT_EQ(PageTitle(site), "new");
      EXPECT_EQ(ExportNames(site).size(), 1u);
    } else {
      EXPECT_EQ(run.signal, SIGINT);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "stopped by signal 2; nothing was written");
      EXPECT_EQ(ListDir(site), before);
      EXPECT_EQ(PageTitle(site), "old");
    }
  }
}

}  // namespace
}  // namespace ovix::test
