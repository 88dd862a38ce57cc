/*
 * Walks a directory tree and sorts the names it finds into image lists. TraverseDirectory runs a
 * Walker, which hands each entry to a PathTraverser, and the visitor's answer decides whether the
 * walk descends, passes on or ends. The recorders append to a list that the caller owns.
 * ScanImageFiles lets the walk finish first and then divides the recorded files by suffix into
 * images and skipped photos, from which SkippedPhotosNote makes its line.
 */
#include "collect/dir_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "collect/natural_order.h"
#include "text/printable_text.h"

namespace ovix {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Lets a unique_ptr own the stream, so that the early returns in Walk close it too.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Serves one walk: the recursion shares m_seen, so a subdirectory must be walked by the same
// object, not by a new one. The visitor and the options are held by reference and must outlive it.
class Walker {
 public:
  Walker(PathTraverser& visitor, const WalkOptions& options)
      : m_visitor(visitor), m_options(options) {}

  // Returns false when the visitor asked to stop, or the walk was cancelled.
  bool Walk(const std::string& directory) {
    // A large tree must not delay a stop.
    if (m_options.cancelled && m_options.cancelled->load()) return false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir) {
      if (m_options.report)
        m_options.report("Can not enumerate files in directory '" + directory + "'");
      // A directory that cannot be listed counts as done unless the visitor says kStop; false then
      // climbs through the callers and ends the whole walk.
      return m_visitor.OnOpenError(directory) != WalkAction::kStop;
    }
    // The identity comes from the open stream, not from the path, so it is that of the directory
    // actually listed. If fstat fails, the directory is walked without being recorded.
    struct stat self;
    if (fstat(dirfd(dir.get()), &self) == 0 && !m_seen.insert({self.st_dev, self.st_ino}).second)
      return true;  // reached before, through a link

    // One trailing slash is dropped before one is added, so "pics" and "pics/" both give "pics/";
    // "/" stays as it is and gives "/a", not "//a".
    std::string prefix = directory;
    if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix != "/") prefix += '/';

    std::vector<std::string> subdirectories, files;
    // Names are only gathered here, since readdir promises no order; the visitor is called once
    // they are sorted.
    while (const dirent* entry = readdir(dir.get())) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct stat info;
      // With flags 0 fstatat follows links, so a link to a directory counts as one. Whatever
      // cannot be examined, such as a dangling link, lands among the files.
      const bool isDirectory =
          fstatat(dirfd(dir.get()), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
      (isDirectory ? subdirectories : files).emplace_back(name);
    }
    // Closed before the recursion, so a deep tree does not hold one open descriptor per level.
    dir.reset();
    std::sort(subdirectories.begin(), subdirectories.end(), NaturalLess);
    std::sort(files.begin(), files.end(), NaturalLess);

    for (const std::string& name : subdirectories) {
      const std::string path = prefix + name;
      struct stat info;
      // Asked before OnDir, so the visitor does not hear of a directory already walked. Walk
      // records a directory when it opens it, so one answered with kSkip can be announced again
      // through another link.
      if (stat(path.c_str(), &info) == 0 && m_seen.count({info.st_dev, info.st_ino})) continue;
      const WalkAction action = m_visitor.OnDir(path);
      if (action == WalkAction::kStop) return false;
      if (action == WalkAction::kContinue && !Walk(path)) return false;
    }
    // For a file, kSkip does the same as kContinue. The cancelled flag is read once per directory,
    // so a stop during this loop still lets the remaining files through.
    for (const std::string& name : files)
      if (m_visitor.OnFile(prefix + name) == WalkAction::kStop) return false;
    return true;
  }

 private:
  PathTraverser& m_visitor;
  const WalkOptions& m_options;
  // Inode numbers are unique only within one file system, hence the device beside them.
  std::set<FileId> m_seen;
};

// Entries must be lower case, because EndsWith folds the name but not the suffix.
// SkippedPhotosNote spells these suffixes out in its text, so a change here needs one there.
constexpr std::string_view kImageSuffixes[] = {".png", ".bmp", ".jpg", ".gif",
                                               ".tif", ".tga", ".xpm"};
// The longer and rarer forms of two of them, collected in any case only.
constexpr std::string_view kOtherImageSuffixes[] = {".jpeg", ".jpe", ".tiff"};
// Photo formats that no decoder of the program reads: cameras' and phones'
// newer formats and camera raw files.
constexpr std::string_view kUnreadPhotoSuffixes[] = {".webp", ".heic", ".heif", ".avif",
                                                     ".dng",  ".cr2",  ".cr3",  ".nef",
                                                     ".arw",  ".orf",  ".rw2",  ".raf"};

// Folds A to Z alone, whatever the locale, so the bytes of UTF-8 names pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWith(std::string_view text, std::string_view suffix, bool anyCase) {
  // Without this test the subtraction below would wrap around for a short name, and substr would
  // throw.
  if (text.size() < suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  if (!anyCase) return end == suffix;
  return std::equal(end.begin(), end.end(), suffix.begin(),
                    [](char a, char b) { return LowerAscii(a) == b; });
}

template <std::size_t N>
bool EndsWithOneOf(std::string_view text, const std::string_view (&suffixes)[N], bool anyCase) {
  return std::any_of(std::begin(suffixes), std::end(suffixes),
                     [&](std::string_view suffix) { return EndsWith(text, suffix, anyCase); });
}

// The suffix after the name's last '.', in lower case, as a note names a format.
std::string LowerSuffix(std::string_view path) {
  // The path must contain a '.', or substr throws on npos. Entries that ScanImageFiles marks as
  // not readable have one, since they matched a suffix that begins with it.
  std::string suffix(path.substr(path.rfind('.')));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), LowerAscii);
  return suffix;
}

// `last` stands before the final word and a comma before the others: three words with " and " give
// ".cr2, .nef and .webp", a single word stands alone.
std::string Joined(const std::vector<std::string>& words, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? std::string(last) : ", ") + words[i];
  return text;
}

}  // namespace

WalkAction FileRecorder::OnFile(const std::string& path) {
  m_files.push_back(path);
  return WalkAction::kContinue;
}
WalkAction FileRecorder::OnDir(const std::string&) { return WalkAction::kContinue; }

WalkAction DirectoryRecorder::OnFile(const std::string&) { return WalkAction::kContinue; }
WalkAction DirectoryRecorder::OnDir(const std::string& path) {
  m_directories.push_back(path);
  return WalkAction::kContinue;
}

// The walk announces a directory before entering it, so a directory's path precedes those of its
// contents.
WalkAction EntryRecorder::OnFile(const std::string& path) {
  m_entries.push_back(path);
  return WalkAction::kContinue;
}
WalkAction EntryRecorder::OnDir(const std::string& path) {
  m_entries.push_back(path);
  return WalkAction::kContinue;
}

void TraverseDirectory(const std::string& directory, PathTraverser& visitor,
                       const WalkOptions& options) {
  // The result is dropped: a caller that must tell a stopped walk from a complete one has to look
  // at its own flag, as ConvertDirectory does.
  Walker(visitor, options).Walk(directory);
}

bool HasImageSuffix(const std::string& path, SuffixCase suffixCase) {
  if (suffixCase == SuffixCase::kLower) return EndsWithOneOf(path, kImageSuffixes, false);
  return EndsWithOneOf(path, kImageSuffixes, true) ||
         EndsWithOneOf(path, kOtherImageSuffixes, true);
}

PathList ScanImageFiles(const std::string& directory, const WalkOptions& options,
                        SuffixCase suffixCase, std::vector<SkippedPhoto>* skipped) {
  PathList files;
  FileRecorder visitor(files);
  TraverseDirectory(directory, visitor, options);
  PathList images;
  for (std::string& path : files) {
    // The order of the tests matters: the wider check is reached only by names that `suffixCase`
    // refused. Under kLower "a.JPG" is thus skipped as readable, while under kAny it is an image
    // and nothing is marked readable.
    if (HasImageSuffix(path, suffixCase)) {
      images.push_back(std::move(path));
    } else if (skipped && HasImageSuffix(path, SuffixCase::kAny)) {
      skipped->push_back({std::move(path), true});
    } else if (skipped && EndsWithOneOf(path, kUnreadPhotoSuffixes, true)) {
      skipped->push_back({std::move(path), false});
    }
  }
  return images;
}

std::string SkippedPhotosNote(const std::vector<SkippedPhoto>& skipped, SuffixCase suffixCase) {
  if (skipped.empty()) return {};
  const std::size_t count = skipped.size();
  std::string note = count == 1 ? "1 file was not read, only "
                                : std::to_string(count) + " files were not read, only ";
  note += suffixCase == SuffixCase::kLower
              ? "lower-case .png .bmp .jpg .gif .tif .tga .xpm are: "
              : ".png .bmp .jpg .gif .tif .tga .xpm .jpeg .jpe .tiff in any case are: ";
  // At most three names are shown: five skipped files give three names and then ", ...".
  for (std::size_t i = 0; i < count && i < 3; ++i)
    note += (i == 0 ? "'" : ", '") + BaseName(skipped[i].path) + "'";
  if (count > 3) note += ", ...";

  std::vector<std::string> unread;
  std::size_t readable = 0;
  for (const SkippedPhoto& photo : skipped) {
    if (photo.readable) {
      ++readable;
      continue;
    }
    const std::string suffix = LowerSuffix(photo.path);
    // Each format is named once, in the order of first appearance, however many photos have it.
    if (std::find(unread.begin(), unread.end(), suffix) == unread.end()) unread.push_back(suffix);
  }
  // With one readable photo among three the note says "--any-case reads 1 of them"; with none it
  // does not mention the option.
  if (readable == count)
    note += count == 1 ? "; --any-case reads it" : "; --any-case reads them";
  else if (readable > 0)
    note += "; --any-case reads " + std::to_string(readable) + " of them";
  if (!unread.empty())
    note += "; " + Joined(unread, " and ") +
            (unread.size() == 1 ? " is a format" : " are formats") + " this program does not read";
  return note;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  // A failing stat also gives false, for instance when a parent directory may not be searched, so
  // false does not prove that the path is free.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ovix
