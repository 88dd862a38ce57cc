#include "movie/sample_table.h"

#include <algorithm>

#include "movie/byte_reader.h"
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
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = r.position();
    const std::uint64_t offset = stsd->BodyOffset() + at;
    const std::size_t left = r.remaining();
    SampleEntryHeader header;
    ReadFields(r, &header);
    const std::uint32_t size = header.size;
    if (size < kSampleEntryHeaderSize || size > left) {
      findings->Problem(stsd->path, offset,
                        "sample description " + std::to_string(i + 1) + " has size " +
                            std::to_string(size) +
                            (size < kSampleEntryHeaderSize ? ", below its 16-byte header"
                                                           : ", past the end of 'stsd'"));
      break;
    }
    SampleDescription d;
    d.offset = offset;
    d.size = size;
    d.format = header.format;
    d.rest.assign(body.begin() + static_cast<std::ptrdiff_t>(at + kSampleEntryHeaderSize),
                  body.begin() + static_cast<std::ptrdiff_t>(at + size));
    r.Skip(size - kSampleEntryHeaderSize);
    out.push_back(std::move(d));
  }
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

// Lays `samples` out chunk by chunk, each at the end of the one before.
void PlaceSamples(const std::vector<SampleToChunkEntry>& runs,
                  const std::vector<std::uint64_t>& chunks, const StszFields& sizes,
                  std::vector<FrameSample>* samples) {
  std::size_t sample = 0;
  const std::size_t count = samples->size();
  for (std::size_t i = 0; i < runs.size() && sample < count; ++i) {
    const std::uint64_t end = RunEnd(runs, i, chunks.size());
    for (std::uint64_t chunk = runs[i].firstChunk; chunk < end && sample < count; ++chunk) {
      std::uint64_t offset = chunks[chunk - 1];
      for (std::uint32_t k = 0; k < runs[i].samplesPerChunk && sample < count; ++k, ++sample) {
        FrameSample& s = (*samples)[sample];
        s.offset = offset;
        s.size = sizes.sampleSize != 0 ? sizes.sampleSize : sizes.entries[sample].size;
        offset += s.size;
      }
    }
  }
}

// 'stts': each sample's start and duration; returns the track's duration.
std::uint64_t TimeSamples(const std::vector<TimeToSampleEntry>& durations,
                          std::vector<FrameSample>* samples) {
  std::size_t d = 0;
  std::uint64_t usedOfEntry = 0;
  std::uint64_t time = 0;
  for (FrameSample& s : *samples) {
    while (d < durations.size() && usedOfEntry >= durations[d].sampleCount) {
      ++d;
      usedOfEntry = 0;
    }
    s.time = time;
    s.duration = d < durations.size() ? durations[d].sampleDuration : 0;
    ++usedOfEntry;
    time += s.duration;
  }
  return time;
}

// 'stss': the key frames. Without it every sample is one.
void MarkSyncSamples(const TableAtom<StssFields>& stss, std::vector<FrameSample>* samples) {
  if (!stss.bodyRead) return;
  for (FrameSample& s : *samples) s.sync = false;
  for (const SyncSampleEntry& e : stss.fields.entries)
    if (e.sampleNumber >= 1 && e.sampleNumber <= samples->size())
      (*samples)[e.sampleNumber - 1].sync = true;
}

// 'ctts': the composition offsets. Without it each sample shows at its
// decode time. Version 0 stores them unsigned, yet writers store negative
// ones in it as well; both are read signed, as FFmpeg reads them.
void SetCompositionOffsets(const TableAtom<CttsFields>& ctts, std::vector<FrameSample>* samples,
                           Findings* findings) {
  if (!ctts.bodyRead) return;
  std::uint64_t listed = 0;
  std::size_t next = 0;
  for (const CompositionOffsetEntry& e : ctts.fields.entries) {
    listed += e.sampleCount;
    for (std::uint32_t k = 0; k < e.sampleCount && next < samples->size(); ++k)
      (*samples)[next++].compositionOffset = e.offset;
  }
  if (listed != samples->size())
    findings->Problem(ctts.atom->path, ctts.atom->offset,
                      "gives composition offsets to " + Plural(listed, "sample", "samples") +
                          ", but the track has " + std::to_string(samples->size()));
}

// A problem naming the first sample that lies past the end of the file, and how many do.
void CheckWithinFile(const ByteSource& source, const std::vector<FrameSample>& samples,
                     const FileAtom& place, Findings* findings) {
  std::size_t outside = 0, first = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (source.Holds(samples[i].offset, samples[i].size)) continue;
    if (outside++ == 0) first = i;
  }
  if (outside == 0) return;
  const FrameSample& s = samples[first];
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

// The decoder-specific info of an 'esds' body (ISO/IEC 14496-1): version and
// flags, then an ES_Descriptor (tag 3) holding a DecoderConfigDescriptor
// (tag 4) holding a DecoderSpecificInfo (tag 5). Nothing when it is missing
// or damaged.
Bytes EsdsDecoderSpecificInfo(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint8_t kEsDescriptor = 3, kDecoderConfig = 4, kDecoderSpecificInfo = 5;
  ByteReader r(data, size);
  r.Skip(4);  // version and flags
  std::uint8_t tag = 0;
  std::size_t length = 0;
  if (!DescriptorHeader(&r, &tag, &length) || tag != kEsDescriptor) return {};
  r.Skip(2);  // ES_ID
  const std::uint8_t flags = r.U8();
  if (flags & 0x80) r.Skip(2);       // streamDependenceFlag: dependsOn_ES_ID
  if (flags & 0x40) r.Skip(r.U8());  // URL_Flag: a counted URL
  if (flags & 0x20) r.Skip(2);       // OCRstreamFlag: OCR_ES_Id
  if (!DescriptorHeader(&r, &tag, &length) || tag != kDecoderConfig) return {};
  // objectTypeIndication, streamType, bufferSizeDB (24 bits), maxBitrate, avgBitrate.
  r.Skip(1 + 1 + 3 + 4 + 4);
  if (!DescriptorHeader(&r, &tag, &length) || tag != kDecoderSpecificInfo) return {};
  return Bytes(r.here(), r.here() + length);
}

}  // namespace

Bytes CodecConfiguration(const Bytes& rest) {
  if (rest.size() < kVideoFieldsSize) return {};
  ByteReader r(rest.data() + kVideoFieldsSize, rest.size() - kVideoFieldsSize);
  while (r.remaining() >= 8) {
    const std::uint32_t size = r.U32();
    const FourCC type = r.Code();
    if (size < 8 || size - 8 > r.remaining()) break;
    if (type == FourCC("avcC") || type == FourCC("hvcC") || type == FourCC("glbl"))
      return Bytes(r.here(), r.here() + (size - 8));
    if (type == FourCC("esds")) return EsdsDecoderSpecificInfo(r.here(), size - 8);
    r.Skip(size - 8);
  }
  return {};
}

SampleTable ReadSampleTable(const ByteSource& source, const FileAtom& stbl, Findings* findings) {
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

  table.samples.resize(static_cast<std::size_t>(std::min(sampleCount, placed)));
  PlaceSamples(runs, chunks, stsz.fields, &table.samples);
  table.duration = TimeSamples(stts.fields.entries, &table.samples);
  MarkSyncSamples(ReadEntryTable<StssFields>(source, stbl, "stss", findings), &table.samples);
  SetCompositionOffsets(ReadEntryTable<CttsFields>(source, stbl, "ctts", findings), &table.samples,
                        findings);
  CheckWithinFile(source, table.samples, stco ? *stco : stbl, findings);
  return table;
}

}  // namespace ovix
