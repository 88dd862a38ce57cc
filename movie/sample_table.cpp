#include "movie/sample_table.h"

#include <algorithm>

#include "movie/byte_reader.h"
#include "text/plural.h"

namespace ovix {

namespace {

constexpr std::size_t kFullHeader = 4;  // version and flags

// The body of the child `type` of `stbl`, or false (with a problem when it
// is there but cannot be read).
bool Body(const ByteSource& source, const FileAtom& stbl, FourCC type, Findings* findings,
          const FileAtom** atom, Bytes* body) {
  *atom = stbl.Child(type);
  if (!*atom) return false;
  std::string err;
  if (!ReadAtomBody(source, **atom, body, &err)) {
    findings->Problem((*atom)->path, (*atom)->offset, err);
    return false;
  }
  return true;
}

// Reads the entry count of a table with `entrySize`-byte entries and checks
// that the entries fit in the atom; returns how many do.
std::uint32_t EntryCount(ByteReader& r, std::size_t entrySize, const FileAtom& atom,
                         Findings* findings) {
  r.Skip(kFullHeader);
  const std::uint32_t count = r.U32();
  if (!r.ok()) {
    findings->Problem(atom.path, atom.offset, "too short for its version, flags and entry count");
    return 0;
  }
  const std::size_t room = r.remaining() / entrySize;
  if (count > room) {
    findings->Problem(atom.path, atom.offset,
                      "says " + Plural(count, "entry", "entries") + ", but its " +
                          Plural(r.remaining(), "byte holds", "bytes hold") + " " +
                          std::to_string(room));
    return static_cast<std::uint32_t>(room);
  }
  return count;
}

std::vector<SampleDescription> ReadDescriptions(const Bytes& body, const FileAtom& stsd,
                                                Findings* findings) {
  std::vector<SampleDescription> out;
  ByteReader r(body);
  const std::uint32_t count = EntryCount(r, kSampleEntryHeaderSize, stsd, findings);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = r.position();
    const std::uint64_t offset = stsd.BodyOffset() + at;
    const std::size_t left = r.remaining();
    const SampleEntryHeader header = ReadSampleEntryHeader(r);
    const std::uint32_t size = header.size;
    if (size < kSampleEntryHeaderSize || size > left) {
      findings->Problem(stsd.path, offset,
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

}  // namespace

SampleEntryHeader ReadSampleEntryHeader(ByteReader& r) {
  SampleEntryHeader h;
  h.size = r.U32();
  h.format = r.Code();
  r.Skip(6);
  h.dataReferenceIndex = r.U16();
  return h;
}

bool ReadVideoFields(ByteReader r, VideoFields* out) {
  r.Skip(2 + 2 + 4 + 4 + 4);  // version, revision, vendor, temporal and spatial quality
  out->width = r.U16();
  out->height = r.U16();
  out->horizontalResolution = r.Fixed16_16();
  out->verticalResolution = r.Fixed16_16();
  r.Skip(4);  // data size
  out->frameCount = r.U16();
  out->compressorName = r.Counted();  // 32 bytes: a length, then the name padded
  r.Skip(31 - std::min<std::size_t>(31, out->compressorName.size()));
  out->depth = r.U16();
  const bool whole = r.ok();
  out->colorTableId = r.S16();
  return whole;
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
  const FileAtom* atom = nullptr;
  Bytes body;

  if (Body(source, stbl, "stsd", findings, &atom, &body))
    table.descriptions = ReadDescriptions(body, *atom, findings);
  else if (!atom)
    findings->Problem(stbl.path, stbl.offset, "no sample description table 'stsd'");

  // Sizes.
  const FileAtom* stsz = nullptr;
  Bytes sizes;
  std::uint32_t uniformSize = 0;
  std::uint64_t sampleCount = 0;
  if (Body(source, stbl, "stsz", findings, &stsz, &sizes)) {
    ByteReader r(sizes);
    r.Skip(kFullHeader);
    uniformSize = r.U32();
    const std::uint32_t count = r.U32();
    if (!r.ok()) {
      findings->Problem(stsz->path, stsz->offset, "too short for its sample size and count");
    } else if (uniformSize == 0) {
      sampleCount = count;
      if (sampleCount > r.remaining() / 4) {
        findings->Problem(stsz->path, stsz->offset,
                          "says " + Plural(count, "sample size", "sample sizes") +
                              ", but its table holds " + std::to_string(r.remaining() / 4));
        sampleCount = r.remaining() / 4;
      }
    } else {
      sampleCount = count;
      if (sampleCount > source.Size() / uniformSize) {
        findings->Problem(stsz->path, stsz->offset,
                          Plural(count, "sample", "samples") + " of " +
                              Plural(uniformSize, "byte", "bytes") + " cannot lie in a file of " +
                              std::to_string(source.Size()) + " bytes");
        sampleCount = source.Size() / uniformSize;
      }
    }
    if (sampleCount > kMaxSamples) {
      findings->Problem(stsz->path, stsz->offset,
                        std::to_string(sampleCount) +
                            " samples are more than a reader takes; the first " +
                            std::to_string(kMaxSamples) + " are read");
      sampleCount = kMaxSamples;
    }
  } else if (!stsz) {
    findings->Problem(stbl.path, stbl.offset, "no sample size table 'stsz'");
  }

  // Chunk offsets.
  std::vector<std::uint64_t> chunks;
  const FileAtom* stco = nullptr;
  Bytes offsets;
  const bool wide = !stbl.Child("stco") && stbl.Child("co64");
  if (Body(source, stbl, wide ? FourCC("co64") : FourCC("stco"), findings, &stco, &offsets)) {
    ByteReader r(offsets);
    const std::uint32_t count = EntryCount(r, wide ? 8 : 4, *stco, findings);
    chunks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) chunks.push_back(wide ? r.U64() : r.U32());
    for (std::size_t i = 1; i < chunks.size(); ++i)
      if (chunks[i] < chunks[i - 1]) {
        findings->Problem(stco->path, stco->offset,
                          "chunk " + std::to_string(i + 1) + " at offset " +
                              std::to_string(chunks[i]) + " lies before chunk " +
                              std::to_string(i) + " at " + std::to_string(chunks[i - 1]));
        break;
      }
  } else if (!stco) {
    findings->Problem(stbl.path, stbl.offset, "no chunk offset table 'stco' or 'co64'");
  }

  // Samples per chunk, in runs of chunks.
  struct Run {
    std::uint32_t firstChunk, samplesPerChunk, description;
  };
  std::vector<Run> runs;
  const FileAtom* stsc = nullptr;
  if (Body(source, stbl, "stsc", findings, &stsc, &body)) {
    ByteReader r(body);
    const std::uint32_t count = EntryCount(r, 12, *stsc, findings);
    runs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Run run{r.U32(), r.U32(), r.U32()};
      const std::uint32_t previous = runs.empty() ? 0 : runs.back().firstChunk;
      std::string fault;
      if (runs.empty() ? run.firstChunk != 1 : run.firstChunk <= previous)
        fault =
            "entry " + std::to_string(i + 1) + " starts at chunk " +
            std::to_string(run.firstChunk) +
            (runs.empty() ? ", not at chunk 1" : ", not after chunk " + std::to_string(previous));
      else if (run.description == 0 || run.description > table.descriptions.size())
        fault = "entry " + std::to_string(i + 1) + " names sample description " +
                std::to_string(run.description) + " of " +
                std::to_string(table.descriptions.size());
      if (!fault.empty()) {
        findings->Problem(stsc->path, stsc->offset, fault);
        break;
      }
      runs.push_back(run);
    }
  } else if (!stsc) {
    findings->Problem(stbl.path, stbl.offset, "no sample-to-chunk table 'stsc'");
  }

  // What the runs place in the chunks, counted before anything is laid out.
  std::uint64_t placed = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::uint64_t first = runs[i].firstChunk;
    const std::uint64_t end = i + 1 < runs.size() ? runs[i + 1].firstChunk : chunks.size() + 1;
    if (first > chunks.size()) {
      findings->Problem(stsc->path, stsc->offset,
                        "entry " + std::to_string(i + 1) + " starts at chunk " +
                            std::to_string(first) + " of " + std::to_string(chunks.size()));
      runs.resize(i);
      break;
    }
    placed += (std::min<std::uint64_t>(end, chunks.size() + 1) - first) * runs[i].samplesPerChunk;
  }
  if (stsc && stsz && placed != sampleCount)
    findings->Problem(stsc->path, stsc->offset,
                      "places " + Plural(placed, "sample", "samples") + " in " +
                          Plural(chunks.size(), "chunk", "chunks") + ", but 'stsz' lists " +
                          std::to_string(sampleCount));

  // Durations.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> durations;
  const FileAtom* stts = nullptr;
  if (Body(source, stbl, "stts", findings, &stts, &body)) {
    ByteReader r(body);
    const std::uint32_t count = EntryCount(r, 8, *stts, findings);
    std::uint64_t timed = 0;
    durations.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t n = r.U32();
      durations.emplace_back(n, r.U32());
      timed += n;
    }
    if (stsz && timed != sampleCount)
      findings->Problem(stts->path, stts->offset,
                        "gives durations to " + std::to_string(timed) +
                            " samples, but 'stsz' lists " + std::to_string(sampleCount));
  } else if (!stts) {
    findings->Problem(stbl.path, stbl.offset, "no time-to-sample table 'stts'");
  }

  // Lay the samples out chunk by chunk.
  const std::size_t count = static_cast<std::size_t>(std::min(sampleCount, placed));
  table.samples.resize(count);
  ByteReader sizeTable(sizes);
  sizeTable.Skip(kFullHeader + 8);
  std::size_t sample = 0;
  for (std::size_t i = 0; i < runs.size() && sample < count; ++i) {
    const std::uint64_t end = i + 1 < runs.size() ? runs[i + 1].firstChunk : chunks.size() + 1;
    for (std::uint64_t chunk = runs[i].firstChunk; chunk < end && sample < count; ++chunk) {
      std::uint64_t offset = chunks[chunk - 1];
      for (std::uint32_t k = 0; k < runs[i].samplesPerChunk && sample < count; ++k, ++sample) {
        FrameSample& s = table.samples[sample];
        s.offset = offset;
        s.size = uniformSize != 0 ? uniformSize : sizeTable.U32();
        offset += s.size;
      }
    }
  }
  std::size_t d = 0;
  std::uint64_t usedOfEntry = 0;
  std::uint64_t time = 0;
  for (FrameSample& s : table.samples) {
    while (d < durations.size() && usedOfEntry >= durations[d].first) {
      ++d;
      usedOfEntry = 0;
    }
    s.time = time;
    s.duration = d < durations.size() ? durations[d].second : 0;
    ++usedOfEntry;
    time += s.duration;
  }
  table.duration = time;

  // Key frames: without 'stss' every sample is one.
  const FileAtom* stss = nullptr;
  if (Body(source, stbl, "stss", findings, &stss, &body)) {
    for (FrameSample& s : table.samples) s.sync = false;
    ByteReader r(body);
    const std::uint32_t n = EntryCount(r, 4, *stss, findings);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t number = r.U32();
      if (number >= 1 && number <= table.samples.size()) table.samples[number - 1].sync = true;
    }
  }

  // Composition offsets: without 'ctts' each sample shows at its decode time.
  // Version 0 stores them unsigned, yet writers store negative ones in it as
  // well; both are read signed, as FFmpeg reads them.
  const FileAtom* ctts = nullptr;
  if (Body(source, stbl, "ctts", findings, &ctts, &body)) {
    ByteReader r(body);
    const std::uint32_t n = EntryCount(r, 8, *ctts, findings);
    std::uint64_t listed = 0;
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t samples = r.U32();
      const auto offset = static_cast<std::int32_t>(r.U32());
      listed += samples;
      for (std::uint32_t k = 0; k < samples && next < table.samples.size(); ++k)
        table.samples[next++].compositionOffset = offset;
    }
    if (listed != table.samples.size())
      findings->Problem(ctts->path, ctts->offset,
                        "gives composition offsets to " + std::to_string(listed) +
                            " samples, but the track has " + std::to_string(table.samples.size()));
  }

  // Every sample within the file.
  std::size_t outside = 0, first = 0;
  for (std::size_t i = 0; i < table.samples.size(); ++i) {
    const FrameSample& s = table.samples[i];
    if (source.Holds(s.offset, s.size)) continue;
    if (outside++ == 0) first = i;
  }
  if (outside > 0) {
    const FrameSample& s = table.samples[first];
    findings->Problem(stco ? stco->path : stbl.path, stco ? stco->offset : stbl.offset,
                      Plural(outside, "sample lies", "samples lie") +
                          " past the end of the file (" + std::to_string(source.Size()) +
                          " bytes); the first is sample " + std::to_string(first + 1) + ", " +
                          Plural(s.size, "byte", "bytes") + " at offset " +
                          std::to_string(s.offset));
  }
  return table;
}

}  // namespace ovix
