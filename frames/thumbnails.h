#pragma once
// Thumbnails of a directory's images: each picture read through the checked
// decoder and reduced to a small square, on worker threads, and kept until
// the next directory replaces them.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_source.h"
#include "frames/picture_finish.h"

namespace ovix {

/// The side of every thumbnail, in pixels.
constexpr unsigned kThumbnailSide = 100;

/// One image's thumbnail, or why the image cannot be used.
struct Thumbnail {
  /// kThumbnailSide rows of kThumbnailSide RGB pixels, top row first; empty
  /// when the image was refused.
  Bytes rgb;
  std::string reason;
  bool ok() const { return !rgb.empty(); }
};

/// Makes the thumbnail of the image file at `path`: read without blocking,
/// checked and decoded as a movie frame is (JPEG at the smallest reduced scale
/// that still covers the square), then stretched to the square with an
/// area-averaging filter. The decode is admitted by the process's shared
/// decode budget (frames/decode_budget.h). False with the reason when the
/// conversion would refuse the file.
bool MakeThumbnail(const std::string& path, Bytes* rgb, std::string* reason);

/// As above, the picture finished as a movie frame would be: turned as its
/// EXIF orientation says when `autoOrient`, and its transparent pixels laid
/// on the background of `look` when it says so.
bool MakeFinishedThumbnail(const std::string& path, Bytes* rgb, std::string* reason,
                           bool autoOrient, const PictureFinish& look);

using ThumbnailMaker =
    std::function<bool(const std::string& path, Bytes* rgb, std::string* reason)>;

/// Makes the thumbnails of one set of images at a time on its own worker
/// threads and keeps them. Start replaces the set: work still queued for the
/// old one is dropped, and a thumbnail of it that a worker finishes later is
/// thrown away. Only the thumbnails and one decoded picture per worker are
/// held at a time, and no more decoded pictures than the decode budget
/// admits. The workers run at a background priority (nice 10), so
/// that a window on the starting thread stays quick while every core decodes.
class ThumbnailStore {
 public:
  struct Options {
    /// Worker threads; 0 means one per usable core.
    unsigned workers = 0;
    ThumbnailMaker maker = MakeThumbnail;
    /// Called on a worker thread after each thumbnail of the current set is
    /// stored. It must not call back into the store.
    std::function<void()> onArrival;
    /// Called by the destructor once no worker will take another image,
    /// before it waits for those in hand.
    std::function<void()> onStopping;
  };

  explicit ThumbnailStore(Options options);
  /// Waits for the thumbnails being made, at most one per worker, and ends the workers.
  ~ThumbnailStore();
  ThumbnailStore(const ThumbnailStore&) = delete;
  ThumbnailStore& operator=(const ThumbnailStore&) = delete;

  /// Forgets the current set and starts making the thumbnails of `paths`, in order.
  void Start(const std::vector<std::string>& paths);

  /// The thumbnails of the current set by index, null where none is made yet.
  std::vector<std::shared_ptr<const Thumbnail>> Snapshot() const;
  /// How many thumbnails of the current set are made, refused ones included.
  std::uint32_t Done() const;
  /// How many images the current set holds.
  std::uint32_t Count() const;

 private:
  void Work();

  const ThumbnailMaker m_maker;
  const std::function<void()> m_onArrival;
  const std::function<void()> m_onStopping;
  const unsigned m_workerCount;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::uint64_t m_generation = 0;
  std::vector<std::string> m_paths;
  std::vector<std::shared_ptr<const Thumbnail>> m_made;
  std::size_t m_next = 0;
  std::uint32_t m_done = 0;
  std::vector<std::thread> m_workers;
};

}  // namespace ovix
