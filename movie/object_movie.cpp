#include "movie/object_movie.h"

#include <ctime>

#include "movie/atom_records.h"
#include "movie/invariant.h"

namespace ovix {

namespace {

constexpr std::uint32_t kSecondsFrom1904To1970 = 2082844800;
constexpr std::uint32_t kMdatHeaderSize = 8;
constexpr std::uint32_t kNextTrackId = 4;

Atom Mvhd(const MovieCommon& m) {
  MvhdFields f;
  f.creationTime = f.modificationTime = m.timestamp;
  f.timeScale = m.frameCount;
  f.duration = m.frameCount;  // one second
  f.preferredVolume = kVolumeJustBelowOne;
  f.nextTrackId = kNextTrackId;
  return Atom::Leaf("mvhd", WriteFields(f));
}

// The controller type: the QuickTime VR controller. The list has no
// terminating zero word.
Atom Udta() {
  return Atom::Container("udta", {Atom::Leaf("ctyp", WriteFields(CtypFields{"qtvr"}))});
}

std::uint32_t Size32(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// 'mdat' up to the first frame. Its size of 0 means it runs to the end of the file.
Bytes MdatHead(const ObjiFields& object) {
  ByteWriter mdat;
  mdat.Append(WriteFields(FileAtomHeader{0, "mdat", 0}));
  mdat.Append(SceneSample()).Append(ObjectSample(object));
  return mdat.Take();
}

std::string TooLarge(std::uint64_t maxFileSize) {
  return "the movie would be more than " + std::to_string(maxFileSize) +
         " bytes, the most its 32-bit chunk offsets can address";
}

}  // namespace

std::uint32_t QuickTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds since 1970 counted in local time, then moved to the 1904 epoch.
  const auto localSeconds = static_cast<std::int64_t>(now) + local.tm_gmtoff;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(localSeconds) +
                                    kSecondsFrom1904To1970);
}

// The movie atom with every chunk offset computed from the size of 'moov'
// (zero while it is being measured).
Atom qtvrObjectMovie::BuildMoov() const {
  const std::uint32_t sceneOffset = m_moovSize + kMdatHeaderSize;
  const std::uint32_t objectOffset = sceneOffset + Size32(SceneSample());
  const auto firstFrameOffset = static_cast<std::uint32_t>(FirstFrameOffset());
  return Atom::Container(
      "moov",
      {Mvhd(m_common), BuildTrack(QtvrTrack(m_common, sceneOffset), m_common),
       BuildTrack(ObjectTrack(m_common, objectOffset), m_common),
       BuildTrack(ImageTrack(m_common, m_object.rows, m_frameSizes, firstFrameOffset), m_common),
       Udta()});
}

std::unique_ptr<qtvrObjectMovie> qtvrObjectMovie::Create(const std::string& path,
                                                         const ObjiFields& object,
                                                         const MovieOptions& options,
                                                         std::string* err) {
  std::unique_ptr<qtvrObjectMovie> movie(new qtvrObjectMovie);
  movie->m_common.timestamp = options.clock();
  movie->m_common.frameCount = object.columns * object.rows;
  movie->m_object = object;
  movie->m_maxFileSize = options.maxFileSize;
  // The size of 'moov' depends on the frame count and the matrix alone:
  // measure it with every size and offset still zero.
  movie->m_frameSizes.assign(movie->m_common.frameCount, 0);
  const std::uint64_t moovSize = movie->BuildMoov().Size();
  movie->m_frameSizes.clear();
  movie->m_moovSize = static_cast<std::uint32_t>(moovSize);
  movie->m_end = movie->FirstFrameOffset();
  if (moovSize > UINT32_MAX || movie->m_end > movie->m_maxFileSize) {
    *err = TooLarge(movie->m_maxFileSize);
    return nullptr;
  }
  movie->m_file = OutputFile::Create(path, options.unnamedTemporary, err);
  if (!movie->m_file) return nullptr;
  return movie;
}

std::uint64_t qtvrObjectMovie::FirstFrameOffset() const {
  return std::uint64_t{m_moovSize} + kMdatHeaderSize + SceneSample().size() +
         ObjectSample(m_object).size();
}

bool qtvrObjectMovie::AddFrame(const std::vector<std::uint8_t>& jpeg, std::uint32_t width,
                               std::uint32_t height, std::string* err) {
  if (m_frameSizes.size() >= m_common.frameCount) {
    *err = "the movie has all its " + std::to_string(m_common.frameCount) + " frames";
    return false;
  }
  if (m_end + jpeg.size() > m_maxFileSize) {
    *err = TooLarge(m_maxFileSize);
    return false;
  }
  if (m_frameSizes.empty()) {
    // Frame sides are at most 65535, checked before a frame is encoded.
    m_common.width = static_cast<std::uint16_t>(width);
    m_common.height = static_cast<std::uint16_t>(height);
  }
  if (!m_file->WriteAt(m_end, jpeg.data(), jpeg.size(), err)) return false;
  m_end += jpeg.size();
  m_frameSizes.push_back(static_cast<std::uint32_t>(jpeg.size()));
  return true;
}

bool qtvrObjectMovie::Write(std::string* err, const std::atomic<bool>* stop) {
  if (m_frameSizes.size() != m_common.frameCount) {
    *err = "the movie has " + std::to_string(m_frameSizes.size()) + " of its " +
           std::to_string(m_common.frameCount) + " frames";
    return false;
  }
  const Atom moov = BuildMoov();
  // The frames already lie where this size put them.
  CheckInvariant(moov.Size() == m_moovSize, "'moov' changed its size once the frames were known");
  Bytes head;
  moov.AppendTo(head);
  const Bytes mdat = MdatHead(m_object);
  head.insert(head.end(), mdat.begin(), mdat.end());
  return m_file->WriteAt(0, head.data(), head.size(), err) && m_file->Commit(err, stop);
}

}  // namespace ovix
