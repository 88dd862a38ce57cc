#include "movie/object_movie.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "movie/interrupt.h"
#include "movie/output_file.h"

namespace ovix {

namespace {

constexpr std::uint32_t kSecondsFrom1904To1970 = 2082844800;
constexpr std::uint32_t kMdatHeaderSize = 8;
constexpr std::uint32_t kNextTrackId = 4;

Atom Mvhd(const MovieCommon& m) {
  ByteWriter w;
  w.U8(0).U24(0);                          // version, flags
  w.U32(m.timestamp).U32(m.timestamp);     // creation, modification
  w.U32(m.frameCount).U32(m.frameCount);   // time scale, duration: one second
  w.U32(0x00010000);                       // preferred rate 1.0
  w.U16(0x00FF);                           // preferred volume 255/256
  w.Zeros(10);                             // reserved
  w.U32(0x00010000).U32(0).U32(0);         // identity matrix
  w.U32(0).U32(0x00010000).U32(0);
  w.U32(0).U32(0).U32(0x40000000);
  w.U32(0).U32(0);                         // preview time, duration
  w.U32(0);                                // poster time
  w.U32(0).U32(0);                         // selection time, duration
  w.U32(0);                                // current time
  w.U32(kNextTrackId);
  return Atom::Leaf("mvhd", w.Take());
}

// The controller type: the QuickTime VR controller. The list has no
// terminating zero word.
Atom Udta() {
  ByteWriter ctyp;
  ctyp.Code("qtvr");
  return Atom::Container("udta", {Atom::Leaf("ctyp", ctyp.Take())});
}

std::uint32_t Size32(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// The movie atom with every chunk offset computed from `moovSize`.
Atom BuildMoov(const MovieCommon& common, std::uint32_t rows, const std::vector<std::uint32_t>& frameSizes,
               std::uint32_t moovSize) {
  const std::uint32_t sceneOffset = moovSize + kMdatHeaderSize;
  const std::uint32_t objectOffset = sceneOffset + Size32(SceneSample());
  const std::uint32_t firstFrameOffset = objectOffset + Size32(ObjectSample(1, 1));
  return Atom::Container(
      "moov", {Mvhd(common), BuildTrack(QtvrTrack(common, sceneOffset), common),
               BuildTrack(ObjectTrack(common, objectOffset), common),
               BuildTrack(ImageTrack(common, rows, frameSizes, firstFrameOffset), common), Udta()});
}

}  // namespace

std::uint32_t QuickTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds since 1970 counted in local time, then moved to the 1904 epoch.
  const auto localSeconds = static_cast<std::int64_t>(now) + local.tm_gmtoff;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(localSeconds) + kSecondsFrom1904To1970);
}

std::unique_ptr<qtvrObjectMovie> qtvrObjectMovie::Build(const FrameSource& frames,
                                                        std::uint32_t frameCount,
                                                        std::uint32_t columns, std::uint32_t rows,
                                                        const MovieOptions& options,
                                                        std::string* err) {
  assert(frameCount >= 1 && frameCount == frames.FrameCount() && frameCount == columns * rows);
  std::unique_ptr<qtvrObjectMovie> movie(new qtvrObjectMovie);
  movie->m_common.timestamp = options.clock();
  movie->m_common.frameCount = frameCount;
  movie->m_columns = columns;
  movie->m_rows = rows;

  movie->m_frames = FrameStore::Fill(frames, options.progress, options.workers, err);
  if (!movie->m_frames) return nullptr;
  // Frame sides are at most 65535, checked by the store.
  movie->m_common.width = static_cast<std::uint16_t>(movie->m_frames->width());
  movie->m_common.height = static_cast<std::uint16_t>(movie->m_frames->height());

  // The offsets depend on the size of the movie atom, which does not depend on
  // them: measure it with zero offsets, then build it for real.
  const std::vector<std::uint32_t>& sizes = movie->m_frames->sizes();
  const std::uint64_t moovSize = BuildMoov(movie->m_common, rows, sizes, 0).Size();
  const std::uint64_t fileSize = moovSize + kMdatHeaderSize + SceneSample().size() +
                                 ObjectSample(columns, rows).size() + movie->m_frames->TotalSize();
  if (fileSize > options.maxFileSize) {
    *err = "the movie would be " + std::to_string(fileSize) +
           " bytes, more than the " + std::to_string(options.maxFileSize) +
           " bytes its 32-bit chunk offsets can address";
    return nullptr;
  }
  movie->m_moov = BuildMoov(movie->m_common, rows, sizes, static_cast<std::uint32_t>(moovSize));
  assert(movie->m_moov.Size() == moovSize);
  return movie;
}

std::uint32_t qtvrObjectMovie::MovieAtomSize() const {
  return static_cast<std::uint32_t>(m_moov.Size());
}

std::uint64_t qtvrObjectMovie::FileSize() const {
  return m_moov.Size() + kMdatHeaderSize + SceneSample().size() +
         ObjectSample(m_columns, m_rows).size() + m_frames->TotalSize();
}

bool qtvrObjectMovie::Write(const std::string& path, std::string* err) const {
  std::unique_ptr<OutputFile> out = OutputFile::Create(path, err);
  if (!out) return false;

  Bytes head;
  m_moov.AppendTo(head);
  // An 'mdat' size of 0 means the atom runs to the end of the file.
  ByteWriter mdat;
  mdat.U32(0).Code("mdat");
  mdat.Append(SceneSample()).Append(ObjectSample(m_columns, m_rows));
  head.insert(head.end(), mdat.bytes().begin(), mdat.bytes().end());

  if (!WriteAll(out->fd(), head.data(), head.size())) {
    *err = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (!m_frames->CopyTo(out->fd(), path, err)) return false;
  if (InterruptRequested()) {
    *err = "interrupted";
    return false;
  }
  return out->Commit(err);
}

}  // namespace ovix
