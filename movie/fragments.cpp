#include "movie/fragments.h"

#include <algorithm>
#include <optional>

#include "movie/atom_records.h"

namespace ovix {

namespace {

// 'tfhd' flags: which optional fields follow the track ID, and where the
// fragment's data is counted from.
constexpr std::uint32_t kBaseDataOffset = 0x000001;
constexpr std::uint32_t kSampleDescriptionIndex = 0x000002;
constexpr std::uint32_t kDefaultDuration = 0x000008;
constexpr std::uint32_t kDefaultSize = 0x000010;
constexpr std::uint32_t kDefaultFlags = 0x000020;
constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;

// 'trun' flags: what it holds once, and for each sample.
constexpr std::uint32_t kDataOffset = 0x000001;
constexpr std::uint32_t kFirstSampleFlags = 0x000004;
constexpr std::uint32_t kSampleDuration = 0x000100;
constexpr std::uint32_t kSampleSize = 0x000200;
constexpr std::uint32_t kSampleFlags = 0x000400;
constexpr std::uint32_t kSampleCompositionOffset = 0x000800;

// A sample's flags: it depends on others, not a key frame.
constexpr std::uint32_t kSampleIsNonSync = 0x00010000;

// The defaults of a track's samples: the movie's ('trex'), then a fragment's own ('tfhd').
struct Defaults {
  std::optional<std::uint32_t> duration, size, flags;
};

std::string Where(const FileAtom& atom) {
  return atom.path + " at offset " + std::to_string(atom.offset);
}

struct Appender {
  const ByteSource& source;
  std::size_t maxSamples;
  SampleList::Tables& t;
  std::uint64_t& time;  // where the next sample starts, unless a 'tfdt' says

  // Adds one sample of a run that starts at `dataStart`.
  void Sample(std::uint32_t size, std::uint32_t duration, std::uint32_t flags,
              std::int32_t compositionOffset) {
    const std::uint32_t i = t.count;
    t.sizeSums.push_back(t.sizeSums.back() + size);
    if (t.timeRuns.empty() || t.timeRuns.back().duration != duration ||
        t.timeRuns.back().firstTime + std::uint64_t{i - t.timeRuns.back().firstSample} * duration !=
            time)
      t.timeRuns.push_back({i, duration, time});
    time += duration;
    if (compositionOffset != 0 && t.offsetRuns.empty() && i > 0) t.offsetRuns.push_back({0, 0});
    if (!t.offsetRuns.empty() ? t.offsetRuns.back().offset != compositionOffset
                              : compositionOffset != 0)
      t.offsetRuns.push_back({i, compositionOffset});
    const bool key = !(flags & kSampleIsNonSync);
    if (!key && t.allKeyFrames) {
      t.allKeyFrames = false;
      for (std::uint32_t k = 0; k < i; ++k) t.keyFrames.push_back(k);
    }
    if (key && !t.allKeyFrames) t.keyFrames.push_back(i);
    ++t.count;
  }

  // The samples of one 'trun' whose data starts at `*data` unless it names
  // its own offset from `base`; `*data` ends after them. "" or why not.
  std::string Run(const FileAtom& trun, std::uint64_t base, std::uint64_t* data,
                  const Defaults& defaults) {
    Bytes body;
    std::string err;
    if (!ReadAtomBody(source, trun, &body, &err)) return "cannot be read (" + err + ")";
    ByteReader r(body);
    r.U8();  // version: 1 makes the composition offsets signed, as they are read anyway
    const std::uint32_t flags = r.U24();
    const std::uint32_t count = r.U32();
    if (flags & kDataOffset) {
      const auto offset = static_cast<std::int32_t>(r.U32());
      *data = offset < 0 ? base - std::min<std::uint64_t>(
                                      base, static_cast<std::uint64_t>(-std::int64_t{offset}))
                         : base + static_cast<std::uint64_t>(offset);
    }
    std::optional<std::uint32_t> firstFlags;
    if (flags & kFirstSampleFlags) firstFlags = r.U32();
    if (!r.ok()) return "are cut short (" + Where(trun) + ")";
    const std::size_t each =
        4 * static_cast<std::size_t>(((flags & kSampleDuration) != 0) +
                                     ((flags & kSampleSize) != 0) + ((flags & kSampleFlags) != 0) +
                                     ((flags & kSampleCompositionOffset) != 0));
    if (each > 0 && count > r.remaining() / each)
      return "list more samples than they hold (" + Where(trun) + ")";
    if (!(flags & kSampleSize) && !defaults.size)
      return "give their samples no size (" + Where(trun) + ")";
    if (count > maxSamples - std::min<std::size_t>(maxSamples, t.count))
      return "hold more samples than a reader takes (" + Where(trun) + ")";
    if (count == 0) return "";
    // The run's data must lie in the file before any of its samples is kept.
    ByteReader sizes = r;
    std::uint64_t bytes = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (flags & kSampleDuration) sizes.U32();
      bytes += flags & kSampleSize ? sizes.U32() : *defaults.size;
      if (flags & kSampleFlags) sizes.U32();
      if (flags & kSampleCompositionOffset) sizes.U32();
    }
    if (!source.Holds(*data, bytes)) return "reach past the end of the file (" + Where(trun) + ")";
    t.chunkRuns.push_back({t.count, static_cast<std::uint32_t>(t.chunkOffsets.size()), count});
    t.chunkOffsets.push_back(*data);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t duration =
          flags & kSampleDuration ? r.U32() : defaults.duration.value_or(0);
      const std::uint32_t size = flags & kSampleSize ? r.U32() : *defaults.size;
      std::uint32_t sampleFlags = flags & kSampleFlags ? r.U32() : defaults.flags.value_or(0);
      if (k == 0 && firstFlags) sampleFlags = *firstFlags;
      // Version 0 stores the offsets unsigned, yet writers store negative
      // ones in it as well; both are read signed.
      const std::int32_t offset =
          flags & kSampleCompositionOffset ? static_cast<std::int32_t>(r.U32()) : 0;
      Sample(size, duration, sampleFlags, offset);
      *data += size;
    }
    return "";
  }
};

// The fields of 'tfhd' that apply to track `trackId`; false for another track's.
bool ReadTfhd(const Bytes& body, std::uint32_t trackId, std::uint32_t* flags,
              std::optional<std::uint64_t>* base, Defaults* defaults) {
  ByteReader r(body);
  r.U8();  // version
  *flags = r.U24();
  if (r.U32() != trackId || !r.ok()) return false;
  if (*flags & kBaseDataOffset) *base = r.U64();
  if (*flags & kSampleDescriptionIndex) r.U32();
  if (*flags & kDefaultDuration) defaults->duration = r.U32();
  if (*flags & kDefaultSize) defaults->size = r.U32();
  if (*flags & kDefaultFlags) defaults->flags = r.U32();
  return r.ok();
}

// The movie's defaults for track `trackId`, from 'mvex'/'trex'.
Defaults MovieDefaults(const ByteSource& source, const FileAtom& moov, std::uint32_t trackId) {
  Defaults d;
  const FileAtom* mvex = moov.Child("mvex");
  if (!mvex) return d;
  for (const FileAtom* trex : mvex->Children("trex")) {
    Bytes body;
    std::string err;
    if (!ReadAtomBody(source, *trex, &body, &err)) continue;
    ByteReader r(body);
    TrexFields fields;
    if (!ReadFields(r, &fields) || fields.trackId != trackId) continue;
    d.duration = fields.defaultSampleDuration;
    d.size = fields.defaultSampleSize;
    d.flags = fields.defaultSampleFlags;
  }
  return d;
}

}  // namespace

bool IsFragmented(const AtomTree& atoms, const FileAtom& moov) {
  return moov.Child("mvex") ||
         std::any_of(atoms.top.begin(), atoms.top.end(),
                     [](const FileAtom& a) { return a.type == FourCC("moof"); });
}

std::string AddFragmentSamples(const ByteSource& source, const AtomTree& atoms,
                               const FileAtom& moov, std::uint32_t trackId, std::size_t maxSamples,
                               SampleList::Tables* tables, std::uint64_t* duration) {
  SampleList::Tables& t = *tables;
  // Fragments give each sample its own size: the sizes become running sums.
  if (t.sizeSums.empty()) {
    t.sizeSums.reserve(std::size_t{t.count} + 1);
    t.sizeSums.push_back(0);
    for (std::uint32_t i = 0; i < t.count; ++i)
      t.sizeSums.push_back(t.sizeSums.back() + t.sampleSize);
  }
  std::uint64_t time = *duration;
  Appender add{source, maxSamples, t, time};
  const Defaults movieDefaults = MovieDefaults(source, moov, trackId);
  std::string fault;
  for (const FileAtom& moof : atoms.top) {
    if (!(moof.type == FourCC("moof"))) continue;
    std::uint64_t previousEnd = moof.offset;  // where the data of the track fragment before ends
    bool first = true;
    for (const FileAtom* traf : moof.Children("traf")) {
      const FileAtom* tfhd = traf->Child("tfhd");
      Bytes body;
      std::string err;
      if (!tfhd || !ReadAtomBody(source, *tfhd, &body, &err)) {
        fault = "have a track fragment without a readable header 'tfhd' (" + Where(*traf) + ")";
        break;
      }
      std::uint32_t flags = 0;
      std::optional<std::uint64_t> named;
      Defaults defaults = movieDefaults;
      const bool ours = ReadTfhd(body, trackId, &flags, &named, &defaults);
      const std::uint64_t base = named                                   ? *named
                                 : (flags & kDefaultBaseIsMoof) || first ? moof.offset
                                                                         : previousEnd;
      first = false;
      if (!ours) continue;
      if (const FileAtom* tfdt = traf->Child("tfdt");
          tfdt && ReadAtomBody(source, *tfdt, &body, &err)) {
        ByteReader r(body);
        TfdtFields fields;
        if (ReadFields(r, &fields)) time = fields.baseMediaDecodeTime;
      }
      std::uint64_t data = base;
      for (const FileAtom* trun : traf->Children("trun")) {
        fault = add.Run(*trun, base, &data, defaults);
        if (!fault.empty()) break;
      }
      previousEnd = data;
      if (!fault.empty()) break;
    }
    if (!fault.empty()) break;
  }
  *duration = time;
  return fault;
}

}  // namespace ovix
