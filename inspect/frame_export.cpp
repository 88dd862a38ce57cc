#include "inspect/frame_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "frames/decode_budget.h"
#include "frames/frame_workers.h"
#include "frames/video_frames.h"
#include "movie/byte_reader.h"
#include "movie/object_checks.h"
#include "text/plural.h"
#include "views/view_frames.h"

namespace ovix {

namespace {

// The most names one file takes: ext4 allows 65,000 links to a file.
constexpr unsigned kMaxNamesPerFile = 65000;
// What a file takes on disk at the least, counted against the export's limit
// however small it is.
constexpr std::uint64_t kBlockSize = 4096;

std::string Padded(std::uint64_t value, std::uint64_t count) {
  std::string digits = std::to_string(value);
  const std::size_t width = std::to_string(count > 0 ? count - 1 : 0).size();
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// The directory the views go to, written only through its descriptor: each
// file is made under a temporary name that nothing else has (O_EXCL) and
// that is never a link followed (O_NOFOLLOW), then renamed over its name. A
// rename replaces whatever has that name, a symbolic link included, and
// never writes through it.
class ViewDirectory {
 public:
  ViewDirectory(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  ~ViewDirectory() { ::close(m_fd); }
  ViewDirectory(const ViewDirectory&) = delete;
  ViewDirectory& operator=(const ViewDirectory&) = delete;

  static std::unique_ptr<ViewDirectory> Open(const std::string& path, std::string* err) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      *err = path + ": " + std::strerror(errno);
      return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = path + ": " + std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<ViewDirectory>(fd, path);
  }

  /// Puts a new file of `bytes` in place of `name`.
  bool Write(const std::string& name, const Bytes& bytes, std::string* err) {
    std::string temporary;
    int fd = -1;
    while (fd < 0) {
      temporary = TemporaryName();
      fd = ::openat(m_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
      if (fd < 0 && errno != EEXIST) return Fail(name, errno, err);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(m_fd, temporary.c_str(), 0);
        return Fail(name, error, err);
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlinkat(m_fd, temporary.c_str(), 0);
      return Fail(name, error, err);
    }
    return Rename(temporary, name, err);
  }

  /// Gives the file `existing` the name `name` too. False with `refused` set
  /// when the file system takes no more links to it (EMLINK), or none at all
  /// (EPERM); false with a message for any other failure.
  bool Link(const std::string& existing, const std::string& name, int* refused, std::string* err) {
    *refused = 0;
    // A link never follows a link at its new name: it fails when the name
    // is taken, and then goes in under a temporary name that is renamed over it.
    std::string target = name;
    while (::linkat(m_fd, existing.c_str(), m_fd, target.c_str(), 0) != 0) {
      if (errno == EMLINK || errno == EPERM) {
        *refused = errno;
        return false;
      }
      if (errno != EEXIST) return Fail(name, errno, err);
      target = TemporaryName();
    }
    return target == name || Rename(target, name, err);
  }

  const std::string& path() const { return m_path; }

 private:
  std::string TemporaryName() {
    return ".ovix-inspect-" + std::to_string(::getpid()) + "-" + std::to_string(m_next++);
  }
  bool Rename(const std::string& temporary, const std::string& name, std::string* err) {
    if (::renameat(m_fd, temporary.c_str(), m_fd, name.c_str()) == 0) return true;
    const int error = errno;
    ::unlinkat(m_fd, temporary.c_str(), 0);
    return Fail(name, error, err);
  }
  bool Fail(const std::string& name, int error, std::string* err) const {
    *err = m_path + "/" + name + ": " + std::strerror(error);
    return false;
  }

  int m_fd;
  std::string m_path;
  std::atomic<std::uint64_t> m_next{0};  // files are written from several threads
};

// The PNG file of the first view of each sample of `movie` in `out`, named
// by `name` of the view: decoded in view order on the calling thread's
// turn, encoded and written on the frame workers. `spent` counts the bytes
// against `limit`; `made` gets the picture key of each file written.
template <typename Name>
bool MakeDecodedFiles(const ByteSource& source, const ObjectDescription& movie, ViewDirectory& out,
                      const Name& name, std::uint64_t limit, std::uint64_t* spent,
                      std::size_t* written, std::set<std::pair<std::uint64_t, std::uint64_t>>* made,
                      std::string* err) {
  const ObjectInfo& o = movie.object;
  const ImageTrackInfo& track = movie.image;
  struct Job {
    std::uint32_t sample;
    std::uint64_t view;
  };
  std::vector<Job> jobs;
  std::uint64_t view = 0;
  for (std::uint32_t s = 0; s < o.viewStateCount; ++s)
    for (std::uint32_t r = 0; r < o.rows; ++r)
      for (std::uint32_t c = 0; c < o.columns; ++c)
        for (std::uint32_t f = 0; f < movie.views.framesPerView(); ++f, ++view) {
          const long long index = movie.views.Sample(s, r, c, f);
          if (index < 0) continue;
          const auto sample = static_cast<std::uint32_t>(index);
          if (made->insert(PictureKey(track, sample)).second) jobs.push_back({sample, view});
        }
  made->clear();
  if (jobs.empty()) return true;
  std::unique_ptr<ViewFrames> frames =
      ViewFrames::Create(source, movie, err, kDecoderThreadsAllCores);
  if (!frames) return false;
  const unsigned workers = FrameWorkerCount(0, static_cast<std::uint32_t>(jobs.size()));
  SharedDecodeBudget().SetLimit(DecodeBudgetBytes(workers));
  std::mutex turnMutex;
  std::condition_variable turnChanged;
  std::uint32_t turn = 0;  // the job whose sample is decoded next
  bool failed = false;
  std::mutex doneMutex;
  std::atomic<std::uint64_t> bytesSpent{*spent};
  const bool ok = RunOnFrameWorkers(
      static_cast<std::uint32_t>(jobs.size()), workers, nullptr,
      [&](unsigned, std::uint32_t i, std::string* why) {
        const Job& job = jobs[i];
        // Under the process's decode budget, as every decode is; the picture
        // is freed before the claim ends.
        DecodeClaim claim(&SharedDecodeBudget(), i);
        claim.Admit(std::uint64_t{track.width} * track.height * 3);
        RgbImage image;
        {
          std::unique_lock<std::mutex> lock(turnMutex);
          turnChanged.wait(lock, [&] { return turn == i || failed; });
          if (failed) {
            *why = "stopped";
            return false;
          }
          const bool decoded = frames->Picture(job.sample, &image, why);
          failed = !decoded;
          ++turn;
          turnChanged.notify_all();
          if (!decoded) return false;
        }
        Bytes bytes;
        const std::string file = name(job.view);
        if (!EncodeFramePng(image, &bytes, why)) {
          *why = out.path() + "/" + file + ": " + *why;
          return false;
        }
        if ((bytesSpent += std::max<std::uint64_t>(bytes.size(), kBlockSize)) > limit) {
          std::lock_guard<std::mutex> lock(doneMutex);
          *why = out.path() + ": the views would take more than " + std::to_string(limit) +
                 " bytes, the most one export of this movie writes; " + std::to_string(*written) +
                 " files were written";
          return false;
        }
        if (!out.Write(file, bytes, why)) return false;
        std::lock_guard<std::mutex> lock(doneMutex);
        made->insert(PictureKey(track, job.sample));
        ++*written;
        return true;
      },
      err);
  *spent = bytesSpent;
  return ok;
}

}  // namespace

std::string ViewFileName(const ObjectDescription& movie, std::uint32_t viewState, std::uint32_t row,
                         std::uint32_t column, std::uint32_t frame) {
  const ObjectInfo& o = movie.object;
  std::string name;
  if (o.viewStateCount > 1) name += "state" + Padded(viewState, o.viewStateCount) + "-";
  name += "row" + Padded(row, o.rows) + "-column" + Padded(column, o.columns);
  const std::uint32_t frames = movie.views.framesPerView();
  if (frames > 1) name += "-frame" + Padded(frame, frames);
  return name;
}

bool ExportFrames(const ByteSource& source, const ObjectDescription& movie,
                  const std::string& directory, std::size_t* written, std::string* err,
                  std::optional<std::uint64_t> byteLimit) {
  *written = 0;
  const ObjectInfo& o = movie.object;
  if (o.viewDuration == 0) {
    *err = source.path() +
           ": the object's viewDuration is 0, so its views have no frames of their own";
    return false;
  }
  // The sample of every view's frame. A matrix far larger than the image
  // track is not walked view by view.
  const std::uint32_t frames = movie.views.framesPerView();
  if (const std::string tooMany = TooManyViews(movie); !tooMany.empty()) {
    *err = source.path() + ": " + tooMany;
    return false;
  }
  const std::unique_ptr<ViewDirectory> out = ViewDirectory::Open(directory, err);
  if (!out) return false;
  const ImageTrackInfo& track = movie.image;
  const bool copies = CopiesAsJpeg(track.codec);
  const char* suffix = copies ? ".jpg" : ".png";
  // Made for the first view that needs it.
  std::unique_ptr<ViewFrames> viewFrames;

  // Views that show the same picture share one file: JPEG samples with the
  // same bytes, decoded frames of the same sample. A file takes at most
  // kMaxNamesPerFile names, then a fresh copy starts.
  struct SharedFile {
    std::uint64_t view;  // whose name the file has
    unsigned names;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, SharedFile> files;
  const std::uint64_t limit = byteLimit ? *byteLimit : ExportByteLimit(source.Size());
  std::uint64_t spent = 0;
  bool linksWork = true;
  Bytes bytes;
  const auto name = [&](std::uint64_t v) {
    const ViewPlace p = movie.views.PlaceOf(v);
    return ViewFileName(movie, p.state, p.row, p.column, p.frame) + suffix;
  };
  const auto exportFile = [&](std::uint32_t index, std::uint64_t view) {
    const auto key = PictureKey(track, index);
    const std::string file = name(view);
    const auto shared = files.find(key);
    if (linksWork && shared != files.end() && shared->second.names < kMaxNamesPerFile) {
      int refused = 0;
      if (out->Link(name(shared->second.view), file, &refused, err)) {
        ++shared->second.names;
        ++*written;
        spent += file.size() + 8;  // a directory entry
        return true;
      }
      if (refused == 0) return false;
      if (refused == EPERM) linksWork = false;  // a file system without links
    }
    if (!viewFrames && !(viewFrames = ViewFrames::Create(source, movie, err))) return false;
    if (copies) {
      if (!viewFrames->Jpeg(index, &bytes, err)) return false;
    } else {
      // Under the process's decode budget, as every decode is; the picture
      // is freed before the claim ends.
      DecodeClaim claim(&SharedDecodeBudget(), view);
      claim.Admit(std::uint64_t{track.width} * track.height * 3);
      RgbImage image;
      if (!viewFrames->Picture(index, &image, err)) return false;
      if (!EncodeFramePng(image, &bytes, err)) {
        *err = directory + "/" + file + ": " + *err;
        return false;
      }
    }
    spent += std::max<std::uint64_t>(bytes.size(), kBlockSize);
    if (spent > limit) {
      *err = directory + ": the views would take more than " + std::to_string(limit) +
             " bytes, the most one export of this movie writes; " + std::to_string(*written) +
             " files were written";
      return false;
    }
    if (!out->Write(file, bytes, err)) return false;
    files[key] = {view, 1};
    ++*written;
    return true;
  };
  // Decoded frames: the first view of each sample makes its file, the
  // samples decoded in view order on one thread (with libavcodec's own) and
  // their PNG files encoded and written on the frame workers, each holding
  // one picture at a time; the views after them link to those files below.
  std::set<std::pair<std::uint64_t, std::uint64_t>> made;
  if (!copies && !MakeDecodedFiles(source, movie, *out, name, limit, &spent, written, &made, err))
    return false;
  const auto exportView = [&](std::uint32_t index, std::uint64_t view) {
    const auto key = PictureKey(track, index);
    if (files.count(key) == 0 && made.count(key) != 0) {
      files[key] = {view, 1};  // its file is made
      return true;
    }
    return exportFile(index, view);
  };
  // In view order, which is the order in which the samples are shown (each
  // view starts after the one before it): decoders of frames that depend on
  // earlier ones pass over the track once.
  std::uint64_t view = 0;
  for (std::uint32_t s = 0; s < o.viewStateCount; ++s)
    for (std::uint32_t r = 0; r < o.rows; ++r)
      for (std::uint32_t c = 0; c < o.columns; ++c)
        for (std::uint32_t f = 0; f < frames; ++f, ++view) {
          const long long index = movie.views.Sample(s, r, c, f);
          if (index >= 0 && !exportView(static_cast<std::uint32_t>(index), view)) return false;
        }
  return true;
}

}  // namespace ovix
