#include "movie/sample_table.h"

#include <algorithm>

#include "movie/byte_reader.h"
#include "movie/color_table.h"
#include "text/plural.h"

namespace ovix {

namespace {

// One table atom of 'stbl', read: where it is, and its record.
template <typename Record>
struct TableAtom {
  const FileAtom* atom = nullptr;  // null when 'stbl' has none
  bool bodyRead = false;           // whether its body could be read
  bool read = false;               // whether its fields could be read
  Record fields;
  std::uint64_t declared = 0;  // its entry count as stored
  std::uint64_t room = 0;      // the entries its bytes hold
  std::uint64_t bytes = 0;     // of its entries
};

// Reads the child `type` of `stbl` into its record. A problem when its body
// cannot be read, or when it is too short for the fields before its entries
// (`tooShort` says what they are). The entries that its bytes hold are kept.
template <typename Record>
TableAtom<Record> ReadTableAtom(const ByteSource& source, const FileAtom& stbl, FourCC type,
                                const char* tooShort, Findings* findings) {
  TableAtom<Record> t;
  t.atom = stbl.Child(type);
  if (!t.atom) return t;
  Bytes body;
  std::string err;
  if (!ReadAtomBody(source, *t.atom, &body, &err)) {
    findings->Problem(t.atom->path, t.atom->offset, err);
    return t;
  }
  t.bodyRead = true;
  ByteReader r(body);
  FieldReader reader(r);
  Record::Table(reader, t.fields);
  if (!r.ok()) {
    findings->Problem(t.atom->path, t.atom->offset, std::string("too short for its ") + tooShort);
    t.fields = Record{};
    return t;
  }
  t.read = true;
  t.declared = reader.declaredEntries();
  t.room = reader.entryRoom();
  t.bytes = reader.entryBytes();
  return t;
}

// A table of entries after a count; a problem when the count says more than its bytes hold.
template <typename Record>
TableAtom<Record> ReadEntryTable(const ByteSource& source, const FileAtom& stbl, FourCC type,
                                 Findings* findings) {
  TableAtom<Record> t =
      ReadTableAtom<Record>(source, stbl, type, "version, flags and entry count", findings);
  if (t.declared > t.room)
    findings->Problem(t.atom->path, t.atom->offset,
                      "says " + Plural(t.declared, "entry", "entries") + ", but its " +
                          Plural(t.bytes, "byte holds", "bytes hold") + " " +
                          std::to_string(t.room));
  return t;
}

void NoTable(const FileAtom& stbl, const char* what, Findings* findings) {
  findings->Problem(stbl.path, stbl.offset, std::string("no ") + what);
}

// 'stsd': the entries, each with its bytes after the header.
std::vector<SampleDescription> ReadDescriptions(const ByteSource& source, const FileAtom& stbl,
                                                Findings* findings) {
  std::vector<SampleDescription> out;
  const FileAtom* stsd = stbl.Child("stsd");
  if (!stsd) {
    NoTable(stbl, "sample description table 'stsd'", findings);
    return out;
  }
  Bytes body;
  std::string err;
  if (!ReadAtomBody(source, *stsd, &body, &err)) {
    findings->Problem(stsd->path, stsd->offset, err);
    return out;
  }
  ByteReader r(body);
  StsdFields fields;
  if (!ReadFields(r, &fields)) {
    findings->Problem(stsd->path, stsd->offset, "too short for its version, flags and entry count");
    return out;
  }
  const std::size_t room = r.remaining() / kSampleEntryHeaderSize;
  std::uint32_t count = fields.entryCount;
  if (count > room) {
    findings->Problem(stsd->path, stsd->offset,
                      "says " + Plural(count, "entry", "entries") + ", but its " +
                          Plural(r.remaining(), "byte holds", "bytes hold") + " " +
                          std::to_string(room));
    count = static_cast<std::uint32_t>(room);
  }
  const auto offsetOf = [&] { return stsd->BodyOffset() + r.position(); };
  WalkSampleEntries(
      r, count,
      [&](std::uint32_t, ByteReader entry, const SampleEntryHeader& header) {
        SampleDescription d;
        d.offset = offsetOf();
        d.size = header.size;
        d.format = header.format;
        entry.Skip(kSampleEntryHeaderSize);
        d.rest.assign(entry.here(), entry.here() + entry.remaining());
        out.push_back(std::move(d));
      },
      [&](std::uint32_t i, const SampleEntryHeader& header) {
        const std::uint32_t size = header.size;
        findings->Problem(stsd->path, offsetOf(),
                          "sample description " + std::to_string(i + 1) + " has size " +
                              std::to_string(size) +
                              (size < kSampleEntryHeaderSize ? ", below its 16-byte header"
                                                             : ", past the end of 'stsd'"));
      });
  return out;
}

// 'stsz': how many samples there are, bounded by what the table or the file holds.
std::uint64_t SampleCount(const ByteSource& source, const TableAtom<StszFields>& stsz,
                          Findings* findings) {
  if (!stsz.read) return 0;
  const StszFields& f = stsz.fields;
  std::uint64_t count = f.sampleCount;
  const auto problem = [&](const std::string& message) {
    findings->Problem(stsz.atom->path, stsz.atom->offset, message);
  };
  if (f.sampleSize == 0) {
    if (stsz.declared > stsz.room)
      problem("says " + Plural(stsz.declared, "sample size", "sample sizes") +
              ", but its table holds " + std::to_string(stsz.room));
    count = f.entries.size();
  } else if (count > source.Size() / f.sampleSize) {
    problem(Plural(f.sampleCount, "sample", "samples") + " of " +
            Plural(f.sampleSize, "byte", "bytes") + " cannot lie in a file of " +
            std::to_string(source.Size()) + " bytes");
    count = source.Size() / f.sampleSize;
  }
  if (count > kMaxSamples) {
    problem(std::to_string(count) + " samples are more than a reader takes; the first " +
            std::to_string(kMaxSamples) + " are read");
    count = kMaxSamples;
  }
  return count;
}

// 'stco' or 'co64': the chunk offsets, which must not run backwards.
std::vector<std::uint64_t> ChunkOffsets(const ByteSource& source, const FileAtom& stbl,
                                        const FileAtom** atom, Findings* findings) {
  std::vector<std::uint64_t> chunks;
  if (!stbl.Child("stco") && stbl.Child("co64")) {
    const auto co64 = ReadEntryTable<Co64Fields>(source, stbl, "co64", findings);
    *atom = co64.atom;
    for (const ChunkOffset64Entry& e : co64.fields.entries) chunks.push_back(e.offset);
  } else {
    const auto stco = ReadEntryTable<StcoFields>(source, stbl, "stco", findings);
    *atom = stco.atom;
    if (!stco.atom) NoTable(stbl, "chunk offset table 'stco' or 'co64'", findings);
    for (const ChunkOffsetEntry& e : stco.fields.entries) chunks.push_back(e.offset);
  }
  for (std::size_t i = 1; i < chunks.size(); ++i)
    if (chunks[i] < chunks[i - 1]) {
      findings->Problem((*atom)->path, (*atom)->offset,
                        "chunk " + std::to_string(i + 1) + " at offset " +
                            std::to_string(chunks[i]) + " lies before chunk " + std::to_string(i) +
                            " at " + std::to_string(chunks[i - 1]));
      break;
    }
  return chunks;
}

// 'stsc': the runs of chunks, up to the first that does not follow the one
// before or names no sample description, and the first that starts past the
// last chunk.
std::vector<SampleToChunkEntry> ChunkRuns(const TableAtom<StscFields>& stsc,
                                          std::size_t descriptions, std::size_t chunks,
                                          Findings* findings) {
  std::vector<SampleToChunkEntry> runs;
  for (const SampleToChunkEntry& run : stsc.fields.entries) {
    const std::size_t i = runs.size();
    const std::uint32_t previous = runs.empty() ? 0 : runs.back().firstChunk;
    std::string fault;
    if (runs.empty() ? run.firstChunk != 1 : run.firstChunk <= previous)
      fault = "entry " + std::to_string(i + 1) + " starts at chunk " +
              std::to_string(run.firstChunk) +
              (runs.empty() ? ", not at chunk 1" : ", not after chunk " + std::to_string(previous));
    else if (run.sampleDescriptionId == 0 || run.sampleDescriptionId > descriptions)
      fault = "entry " + std::to_string(i + 1) + " names sample description " +
              std::to_string(run.sampleDescriptionId) + " of " + std::to_string(descriptions);
    if (!fault.empty()) {
      findings->Problem(stsc.atom->path, stsc.atom->offset, fault);
      break;
    }
    runs.push_back(run);
  }
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (runs[i].firstChunk > chunks) {
      findings->Problem(stsc.atom->path, stsc.atom->offset,
                        "entry " + std::to_string(i + 1) + " starts at chunk " +
                            std::to_string(runs[i].firstChunk) + " of " + std::to_string(chunks));
      runs.resize(i);
      break;
    }
  return runs;
}

// The chunk after the last of run `i`.
std::uint64_t RunEnd(const std::vector<SampleToChunkEntry>& runs, std::size_t i,
                     std::size_t chunks) {
  return i + 1 < runs.size() ? runs[i + 1].firstChunk : chunks + 1;
}

// What the runs place in the chunks, counted before anything is laid out.
std::uint64_t PlacedSamples(const std::vector<SampleToChunkEntry>& runs, std::size_t chunks) {
  std::uint64_t placed = 0;
  for (std::size_t i = 0; i < runs.size(); ++i)
    placed += (std::min<std::uint64_t>(RunEnd(runs, i, chunks), chunks + 1) - runs[i].firstChunk) *
              runs[i].samplesPerChunk;
  return placed;
}

// The chunks that hold the first `count` samples, run by run, keeping the
// offsets of those chunks alone.
void PlaceSamples(const std::vector<SampleToChunkEntry>& runs,
                  const std::vector<std::uint64_t>& chunks, SampleList::Tables* t) {
  std::uint64_t sample = 0;
  for (std::size_t i = 0; i < runs.size() && sample < t->count; ++i) {
    const std::uint32_t perChunk = runs[i].samplesPerChunk;
    if (perChunk == 0) continue;
    const std::uint64_t end = RunEnd(runs, i, chunks.size());
    const std::uint64_t needed = (t->count - sample + perChunk - 1) / perChunk;
    const std::uint64_t used = std::min<std::uint64_t>(end - runs[i].firstChunk, needed);
    if (used == 0) continue;
    t->chunkRuns.push_back({static_cast<std::uint32_t>(sample),
                            static_cast<std::uint32_t>(t->chunkOffsets.size()), perChunk});
    t->chunkOffsets.insert(
        t->chunkOffsets.end(), chunks.begin() + static_cast<std::ptrdiff_t>(runs[i].firstChunk - 1),
        chunks.begin() + static_cast<std::ptrdiff_t>(runs[i].firstChunk - 1 + used));
    sample += used * perChunk;
  }
}

// 'stsz': one size for all, or the running sums of the sizes.
void SizeSamples(const StszFields& sizes, SampleList::Tables* t) {
  if (sizes.sampleSize != 0) {
    t->sampleSize = sizes.sampleSize;
    return;
  }
  t->sizeSums.reserve(std::size_t{t->count} + 1);
  t->sizeSums.push_back(0);
  for (std::uint32_t i = 0; i < t->count; ++i)
    t->sizeSums.push_back(t->sizeSums.back() + sizes.entries[i].size);
}

// 'stts': each sample's start and duration; returns the track's duration.
// Samples past the entries last 0 and start at the end of the last entry.
std::uint64_t TimeSamples(const std::vector<TimeToSampleEntry>& durations, SampleList::Tables* t) {
  std::uint64_t time = 0;
  std::uint32_t sample = 0;
  for (const TimeToSampleEntry& e : durations) {
    if (sample >= t->count) break;
    if (e.sampleCount == 0) continue;
    const std::uint32_t n = std::min(e.sampleCount, t->count - sample);
    t->timeRuns.push_back({sample, e.sampleDuration, time});
    time += std::uint64_t{n} * e.sampleDuration;
    sample += n;
  }
  if (sample < t->count) t->timeRuns.push_back({sample, 0, time});
  return time;
}

// 'stss': the key frames. Without it every sample is one.
void MarkSyncSamples(const TableAtom<StssFields>& stss, SampleList::Tables* t) {
  if (!stss.bodyRead) return;
  t->allKeyFrames = false;
  for (const SyncSampleEntry& e : stss.fields.entries)
    if (e.sampleNumber >= 1 && e.sampleNumber <= t->count)
      t->keyFrames.push_back(e.sampleNumber - 1);
  std::sort(t->keyFrames.begin(), t->keyFrames.end());
  t->keyFrames.erase(std::unique(t->keyFrames.begin(), t->keyFrames.end()), t->keyFrames.end());
}

// 'ctts': the composition offsets. Without it each sample shows at its
// decode time. Version 0 stores them unsigned, yet writers store negative
// ones in it as well; both are read signed, as FFmpeg reads them.
void SetCompositionOffsets(const TableAtom<CttsFields>& ctts, SampleList::Tables* t,
                           Findings* findings) {
  if (!ctts.bodyRead) return;
  std::uint64_t listed = 0;
  std::uint32_t next = 0;
  for (const CompositionOffsetEntry& e : ctts.fields.entries) {
    listed += e.sampleCount;
    if (next >= t->count || e.sampleCount == 0) continue;
    t->offsetRuns.push_back({next, e.offset});
    next += std::min(e.sampleCount, t->count - next);
  }
  if (next < t->count && !t->offsetRuns.empty()) t->offsetRuns.push_back({next, 0});
  if (listed != t->count)
    findings->Problem(ctts.atom->path, ctts.atom->offset,
                      "gives composition offsets to " + Plural(listed, "sample", "samples") +
                          ", but the track has " + std::to_string(t->count));
}

// A problem naming the first sample that lies past the end of the file, and
// how many do. Chunk by chunk: where every sample has one size, the samples
// of a chunk that the file holds are counted, not visited.
void CheckWithinFile(const ByteSource& source, const SampleList& samples, const FileAtom& place,
                     Findings* findings) {
  const SampleList::Tables* t = samples.tables();
  if (!t) return;
  const std::uint64_t fileSize = source.Size();
  std::uint64_t outside = 0, first = 0;
  const auto outsideFrom = [&](std::uint64_t sample, std::uint64_t n) {
    if (n == 0) return;
    if (outside == 0) first = sample;
    outside += n;
  };
  for (std::size_t r = 0; r < t->chunkRuns.size(); ++r) {
    const SampleList::ChunkRun& run = t->chunkRuns[r];
    const std::uint64_t runEnd =
        r + 1 < t->chunkRuns.size() ? t->chunkRuns[r + 1].firstSample : t->count;
    for (std::uint64_t start = run.firstSample, chunk = run.firstChunk; start < runEnd;
         start += run.samplesPerChunk, ++chunk) {
      const std::uint64_t n = std::min<std::uint64_t>(run.samplesPerChunk, runEnd - start);
      const std::uint64_t offset = t->chunkOffsets[chunk];
      if (t->sizeSums.empty()) {
        // Those that the file holds come first in the chunk.
        const std::uint64_t size = t->sampleSize;
        std::uint64_t held = 0;
        if (offset <= fileSize) held = size == 0 ? n : std::min(n, (fileSize - offset) / size);
        outsideFrom(start + held, n - held);
      } else {
        for (std::uint64_t k = 0; k < n; ++k) {
          const std::uint64_t at = offset + (t->sizeSums[start + k] - t->sizeSums[start]);
          if (!source.Holds(at, t->sizeSums[start + k + 1] - t->sizeSums[start + k]))
            outsideFrom(start + k, 1);
        }
      }
    }
  }
  if (outside == 0) return;
  const FrameSample s = samples[first];
  findings->Problem(place.path, place.offset,
                    Plural(outside, "sample lies", "samples lie") + " past the end of the file (" +
                        std::to_string(source.Size()) + " bytes); the first is sample " +
                        std::to_string(first + 1) + ", " + Plural(s.size, "byte", "bytes") +
                        " at offset " + std::to_string(s.offset));
}

}  // namespace

bool ReadVideoFields(ByteReader r, VideoFields* out) {
  constexpr std::size_t kColorTableIdSize = 2;
  const bool whole = r.remaining() + kColorTableIdSize >= kVideoFieldsSize;
  ReadFields(r, out);
  if (!whole) return false;
  if (!r.ok()) out->colorTableId = 0;
  return true;
}

namespace {

// An MPEG-4 descriptor's header: its tag, then its length in 1 to 4 bytes of
// 7 bits each, high bit set on all but the last. False when cut short or
// longer than what is left.
bool DescriptorHeader(ByteReader* r, std::uint8_t* tag, std::size_t* length) {
  *tag = r->U8();
  *length = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = r->U8();
    *length = *length << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return r->ok() && *length <= r->remaining();
}

// The objectTypeIndication and the decoder-specific info of an 'esds' body
// (ISO/IEC 14496-1): version and flags, then an ES_Descriptor (tag 3)
// holding a DecoderConfigDescriptor (tag 4), which starts with the object
// type and may hold a DecoderSpecificInfo (tag 5). What is missing or
// damaged stays empty.
void ReadEsds(const std::uint8_t* data, std::size_t size, VideoExtensions* out) {
  constexpr std::uint8_t kEsDescriptor = 3, kDecoderConfig = 4, kDecoderSpecificInfo = 5;
  ByteReader r(data, size);
  r.Skip(4);  // version and flags
  std::uint8_t tag = 0;
  std::size_t length = 0;
  if (!DescriptorHeader(&r, &tag, &length) || tag != kEsDescriptor) return;
  r.Skip(2);  // ES_ID
  const std::uint8_t flags = r.U8();
  if (flags & 0x80) r.Skip(2);       // streamDependenceFlag: dependsOn_ES_ID
  if (flags & 0x40) r.Skip(r.U8());  // URL_Flag: a counted URL
  if (flags & 0x20) r.Skip(2);       // OCRstreamFlag: OCR_ES_Id
  if (!DescriptorHeader(&r, &tag, &length) || tag != kDecoderConfig) return;
  const std::uint8_t objectType = r.U8();
  if (!r.ok()) return;
  out->objectType = objectType;
  // streamType, bufferSizeDB (24 bits), maxBitrate, avgBitrate.
  r.Skip(1 + 3 + 4 + 4);
  if (!DescriptorHeader(&r, &tag, &length) || tag != kDecoderSpecificInfo) return;
  out->config.assign(r.here(), r.here() + length);
}

}  // namespace

VideoExtensions ReadVideoExtensions(const Bytes& rest) {
  VideoExtensions out;
  VideoFields fields;
  if (rest.size() < kVideoFieldsSize || !ReadVideoFields(ByteReader(rest), &fields)) return out;
  ByteReader after(rest.data() + kVideoFieldsSize, rest.size() - kVideoFieldsSize);
  const std::size_t table = ColorTableSize(fields.colorTableId, after);
  ByteReader r(rest.data() + kVideoFieldsSize + table, rest.size() - kVideoFieldsSize - table);
  while (r.remaining() >= 8) {
    const std::uint32_t size = r.U32();
    const FourCC type = r.Code();
    if (size < 8 || size - 8 > r.remaining()) break;
    if (type == FourCC("avcC") || type == FourCC("hvcC") || type == FourCC("glbl")) {
      out.config.assign(r.here(), r.here() + (size - 8));
      return out;
    }
    if (type == FourCC("esds")) {
      ReadEsds(r.here(), size - 8, &out);
      return out;
    }
    r.Skip(size - 8);
  }
  return out;
}

SampleTable ReadSampleTable(const ByteSource& source, const FileAtom& stbl, Findings* findings,
                            std::uint64_t* budget) {
  SampleTable table;
  table.descriptions = ReadDescriptions(source, stbl, findings);

  auto stsz = ReadTableAtom<StszFields>(source, stbl, "stsz", "sample size and count", findings);
  if (!stsz.atom) NoTable(stbl, "sample size table 'stsz'", findings);
  const std::uint64_t sampleCount = SampleCount(source, stsz, findings);

  const FileAtom* stco = nullptr;
  const std::vector<std::uint64_t> chunks = ChunkOffsets(source, stbl, &stco, findings);

  const auto stsc = ReadEntryTable<StscFields>(source, stbl, "stsc", findings);
  if (!stsc.atom) NoTable(stbl, "sample-to-chunk table 'stsc'", findings);
  const std::vector<SampleToChunkEntry> runs =
      ChunkRuns(stsc, table.descriptions.size(), chunks.size(), findings);
  const std::uint64_t placed = PlacedSamples(runs, chunks.size());
  if (stsc.atom && stsz.atom && placed != sampleCount)
    findings->Problem(stsc.atom->path, stsc.atom->offset,
                      "places " + Plural(placed, "sample", "samples") + " in " +
                          Plural(chunks.size(), "chunk", "chunks") + ", but 'stsz' lists " +
                          std::to_string(sampleCount));

  const auto stts = ReadEntryTable<SttsFields>(source, stbl, "stts", findings);
  if (!stts.atom) NoTable(stbl, "time-to-sample table 'stts'", findings);
  std::uint64_t timed = 0;
  for (const TimeToSampleEntry& e : stts.fields.entries) timed += e.sampleCount;
  if (stts.bodyRead && stsz.atom && timed != sampleCount)
    findings->Problem(stts.atom->path, stts.atom->offset,
                      "gives durations to " + Plural(timed, "sample", "samples") +
                          ", but 'stsz' lists " + std::to_string(sampleCount));

  SampleList::Tables samples;
  samples.count = static_cast<std::uint32_t>(std::min(sampleCount, placed));
  PlaceSamples(runs, chunks, &samples);
  SizeSamples(stsz.fields, &samples);
  table.duration = TimeSamples(stts.fields.entries, &samples);
  MarkSyncSamples(ReadEntryTable<StssFields>(source, stbl, "stss", findings), &samples);
  SetCompositionOffsets(ReadEntryTable<CttsFields>(source, stbl, "ctts", findings), &samples,
                        findings);
  SampleList list(std::move(samples));
  if (list.KeptBytes() > *budget) {
    findings->Problem(stbl.path, stbl.offset,
                      "the sample tables of the movie's tracks need more than the " +
                          std::to_string(kSampleTableBudget) +
                          " bytes a reader keeps for one movie; the " +
                          Plural(list.size(), "sample", "samples") + " of this track are not read");
    return table;
  }
  *budget -= list.KeptBytes();
  CheckWithinFile(source, list, stco ? *stco : stbl, findings);
  table.samples = std::move(list);
  return table;
}

}  // namespace ovix
