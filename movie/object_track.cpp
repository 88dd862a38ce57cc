// Track 2, the object track: one sample that describes the view matrix of the
// object node (columns and rows of views, pan and tilt ranges, field of view).

#include "movie/track_skeleton.h"

namespace ovix {

namespace {
// controlSettings: bits 0, 3 and 4.
constexpr std::uint32_t kControlSettings = 0x19;
}  // namespace

TrackPlan ObjectTrack(const MovieCommon& movie, std::uint32_t chunkOffset) {
  TrackPlan t;
  t.trackId = 2;
  t.reference = TrackReference{"imgt", 3};
  t.mediaSubtype = "obje";
  t.mediaFlags = 0x00000001;
  t.mediaFlagsMask = 0x0001028C;
  t.mediaName = "QTVR Mediensteuerung f\xFCr Objekte";
  t.mediaInformationHeader = BaseMediaInformationHeader();
  t.dataFlagsMask = 0x0001002D;
  // The entry is the bare 16-byte header; its data format is four zero bytes.
  t.sampleFormat = FourCC("\0\0\0\0");
  t.sttsCount = 1;
  t.sttsDuration = movie.frameCount;  // the one sample lasts the whole track
  t.samplesPerChunk = 1;
  t.sampleSize = static_cast<std::uint32_t>(ObjectSample(1, 1).size());
  t.sampleCount = 1;
  t.chunkOffsets = {chunkOffset};
  return t;
}

Bytes ObjectSample(std::uint32_t columns, std::uint32_t rows) {
  // One row of views has no tilt; more rows span the sphere from +180 to -180
  // (minTilt is the larger value, as QuickTime VR object movies store it).
  const float minTilt = rows >= 2 ? 180.0f : 0.0f;
  const float maxTilt = rows >= 2 ? -180.0f : 0.0f;

  ByteWriter w;
  w.U16(2).U16(0);         // majorVersion, minorVersion
  w.U16(1);                // movieType
  w.U16(1).U16(1).U16(1);  // viewStateCount, defaultViewState, mouseDownViewState
  w.U32(1);                // viewDuration
  w.U32(columns).U32(rows);
  w.F32(270.0f);                          // mouseMotionScale
  w.F32(0.0f).F32(360.0f).F32(0.0f);      // minPan, maxPan, defaultPan
  w.F32(minTilt).F32(maxTilt).F32(0.0f);  // minTilt, maxTilt, defaultTilt
  w.F32(10.0f).F32(120.0f).F32(120.0f);   // min, current and default field of view
  w.F32(0.0f).F32(0.0f);                  // defaultViewCenterH, defaultViewCenterV
  w.F32(1.0f).F32(1.0f);                  // viewRate, frameRate
  w.U32(0);                               // animationSettings
  w.U32(kControlSettings);
  return QtAtomContainer(QtAtom::Parent("sean", {QtAtom::Leaf("obji", w.Take())}));
}

}  // namespace ovix
