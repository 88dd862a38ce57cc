/*
 * Turns the fragments of a movie into entries of one track's sample tables, numbered on from the
 * samples already there. AddFragmentSamples first makes sure the sizes are running sums, then
 * walks the 'moof' atoms and settles defaults, base and start time for each track fragment.
 * Appender::Run checks a whole run before it records a chunk, and Appender::Sample then extends
 * the size, time, offset and key frame tables. The first fault ends the walk and comes back as
 * text, with the runs appended before it left in place.
 */
#include "movie/fragments.h"

#include <algorithm>
#include <optional>

#include "movie/atom_records.h"

namespace ovix {

namespace {

// The defaults of a track's samples: the movie's ('trex'), then a fragment's own ('tfhd').
struct Defaults {
  // An empty value means that no atom gave one. Run refuses a needed size that is missing, but
  // takes a missing duration or missing flags as 0.
  std::optional<std::uint32_t> duration, size, flags;
};

std::string Where(const FileAtom& atom) {
  return atom.path + " at offset " + std::to_string(atom.offset);
}

// Works by reference on the caller's tables and clock, so a `time` set between two runs applies to
// the next sample.
struct Appender {
  const ByteSource& source;
  std::size_t maxSamples;
  SampleList::Tables& t;
  std::uint64_t& time;  // where the next sample starts, unless a 'tfdt' says

  // Adds one sample of a run that starts at `dataStart`.
  void Sample(std::uint32_t size, std::uint32_t duration, std::uint32_t flags,
              std::int32_t compositionOffset) {
    const std::uint32_t i = t.count;
    // Sample i takes sizeSums[i + 1] - sizeSums[i] bytes, so the list must already hold its
    // leading 0 here.
    t.sizeSums.push_back(t.sizeSums.back() + size);
    // A time run goes on only while the duration is the same and its arithmetic still gives
    // `time`. With a run {10, 100, 1000}, sample 13 is expected at 1300; if a 'tfdt' has moved
    // `time` to 1500, a new run {13, 100, 1500} starts.
    if (t.timeRuns.empty() || t.timeRuns.back().duration != duration ||
        t.timeRuns.back().firstTime + std::uint64_t{i - t.timeRuns.back().firstSample} * duration !=
            time)
      t.timeRuns.push_back({i, duration, time});
    time += duration;
    // The offset runs stay empty while every offset is 0. If sample 5 is the first with an offset,
    // say 20, {0, 0} goes in before {5, 20} to cover samples 0 to 4.
    if (compositionOffset != 0 && t.offsetRuns.empty() && i > 0) t.offsetRuns.push_back({0, 0});
    if (!t.offsetRuns.empty() ? t.offsetRuns.back().offset != compositionOffset
                              : compositionOffset != 0)
      t.offsetRuns.push_back({i, compositionOffset});
    const bool key = !(flags & kSampleIsNonSync);
    // Key frames are listed only once a sample is not one; at that point all the samples before it
    // are filled in, since each was a key frame.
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
    TrunFields run;
    FieldReader reader(r);
    // The inner minimum keeps the subtraction from wrapping when the tables already hold more than
    // `maxSamples`; the room is then 0.
    const std::uint64_t room = maxSamples - std::min<std::size_t>(maxSamples, t.count);
    reader.LimitEntries(room);
    TrunFields::Table(reader, run);
    if (!r.ok()) return "are cut short (" + Where(trun) + ")";
    const std::uint32_t flags = run.flags;
    const std::uint32_t count = run.sampleCount;
    if (flags & trun_flag::kDataOffset) {
      // Widening to 64 bits lets the lowest 32-bit value be negated without overflow. An offset
      // that reaches before the file stops at 0: base 1000 with offset -1200 gives 0.
      const std::int32_t offset = run.dataOffset;
      *data = offset < 0 ? base - std::min<std::uint64_t>(
                                      base, static_cast<std::uint64_t>(-std::int64_t{offset}))
                         : base + static_cast<std::uint64_t>(offset);
    }
    // Samples that the flags give no fields are not kept: all take the defaults.
    const bool ownFields = EntrySize<TrunSample>(run.version, flags) > 0;
    if (ownFields && count > reader.entryRoom())
      return "list more samples than they hold (" + Where(trun) + ")";
    // The code below dereferences `defaults.size` wherever the run has no sizes of its own, and
    // relies on this check.
    if (!(flags & trun_flag::kSampleSize) && !defaults.size)
      return "give their samples no size (" + Where(trun) + ")";
    if (count > room) return "hold more samples than a reader takes (" + Where(trun) + ")";
    // An empty run adds no chunk, but a data offset it names still moves `*data` for the run after
    // it.
    if (count == 0) return "";
    const TrunSample none;
    const auto sample = [&](std::uint32_t k) -> const TrunSample& {
      return ownFields ? run.samples[k] : none;
    };
    // The run's data must lie in the file before any of its samples is kept.
    std::uint64_t bytes = 0;
    // The sum cannot overflow: fewer than 2^32 samples of less than 2^32 bytes each stay below
    // 2^64.
    for (std::uint32_t k = 0; k < count; ++k)
      bytes += flags & trun_flag::kSampleSize ? sample(k).size : *defaults.size;
    if (!source.Holds(*data, bytes)) return "reach past the end of the file (" + Where(trun) + ")";
    // Each run becomes one chunk. Its index is the length of `chunkOffsets` before the push, so
    // these two lines must keep their order, and both come before Sample raises `t.count`.
    t.chunkRuns.push_back({t.count, static_cast<std::uint32_t>(t.chunkOffsets.size()), count});
    t.chunkOffsets.push_back(*data);
    for (std::uint32_t k = 0; k < count; ++k) {
      const TrunSample& s = sample(k);
      const std::uint32_t duration =
          flags & trun_flag::kSampleDuration ? s.duration : defaults.duration.value_or(0);
      const std::uint32_t size = flags & trun_flag::kSampleSize ? s.size : *defaults.size;
      std::uint32_t sampleFlags =
          flags & trun_flag::kSampleFlags ? s.flags : defaults.flags.value_or(0);
      // The run's first-sample flags win over both the sample's own flags and the defaults, for
      // sample 0 alone.
      if (k == 0 && (flags & trun_flag::kFirstSampleFlags)) sampleFlags = run.firstSampleFlags;
      Sample(size, duration, sampleFlags, s.compositionOffset);
      *data += size;
    }
    return "";
  }
};

// The fields of 'tfhd' that apply to track `trackId`; false for another track's.
bool ReadTfhd(const Bytes& body, std::uint32_t trackId, std::uint32_t* flags,
              std::optional<std::uint64_t>* base, Defaults* defaults) {
  ByteReader r(body);
  TfhdFields fields;
  const bool whole = ReadFields(r, &fields);
  *flags = fields.flags;
  if (!whole || fields.trackId != trackId) return false;
  // Only fields whose flag is set are taken, so the rest of `defaults` keeps the movie's values
  // that the caller put there.
  if (fields.flags & tfhd_flag::kBaseDataOffset) *base = fields.baseDataOffset;
  if (fields.flags & tfhd_flag::kDefaultSampleDuration)
    defaults->duration = fields.defaultSampleDuration;
  if (fields.flags & tfhd_flag::kDefaultSampleSize) defaults->size = fields.defaultSampleSize;
  if (fields.flags & tfhd_flag::kDefaultSampleFlags) defaults->flags = fields.defaultSampleFlags;
  return true;
}

// The movie's defaults for track `trackId`, from 'mvex'/'trex'.
Defaults MovieDefaults(const ByteSource& source, const FileAtom& moov, std::uint32_t trackId) {
  Defaults d;
  const FileAtom* mvex = moov.Child("mvex");
  if (!mvex) return d;
  for (const FileAtom* trex : mvex->Children("trex")) {
    Bytes body;
    std::string err;
    // A 'trex' that cannot be read is passed over, and the defaults stay empty if none matches the
    // track.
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
    // A single common size is spelled out as sums: 3 samples of 100 bytes give 0, 100, 200, 300.
    // With no samples the list is just 0, which Sample needs to build on.
    t.sizeSums.reserve(std::size_t{t.count} + 1);
    t.sizeSums.push_back(0);
    for (std::uint32_t i = 0; i < t.count; ++i)
      t.sizeSums.push_back(t.sizeSums.back() + t.sampleSize);
  }
  // This running clock is written back to `*duration` after a fault too.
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
      // A fresh copy for each track fragment keeps the overrides of one 'tfhd' from reaching the
      // next.
      Defaults defaults = movieDefaults;
      const bool ours = ReadTfhd(body, trackId, &flags, &named, &defaults);
      // A base named in 'tfhd' comes before the flag and the rule for the first fragment.
      const std::uint64_t base = named                                              ? *named
                                 : (flags & tfhd_flag::kDefaultBaseIsMoof) || first ? moof.offset
                                                                                    : previousEnd;
      // Cleared before other tracks are skipped, because "first" means first in the 'moof',
      // whichever track it belongs to.
      first = false;
      if (!ours) continue;
      // A readable 'tfdt' replaces the clock; without one, samples follow on from the last one
      // appended.
      if (const FileAtom* tfdt = traf->Child("tfdt");
          tfdt && ReadAtomBody(source, *tfdt, &body, &err)) {
        ByteReader r(body);
        TfdtFields fields;
        if (ReadFields(r, &fields)) time = fields.baseMediaDecodeTime;
      }
      // Shared by the runs of this fragment: one without its own offset starts where the run
      // before it ended.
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
