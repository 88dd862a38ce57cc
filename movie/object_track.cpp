// Track 2, the object track: one sample that describes the view matrix of the
// object node (columns and rows of views, pan and tilt ranges, field of view).

#include "movie/track_skeleton.h"

namespace ovix {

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
  PlanOneSample(&t, movie, static_cast<std::uint32_t>(ObjectSample(ObjectNode(1, 1)).size()),
                chunkOffset);
  return t;
}

ObjiFields ObjectNode(std::uint32_t columns, std::uint32_t rows) {
  ObjiFields o;
  o.columns = columns;
  o.rows = rows;
  // One row of views has no tilt; more rows span the sphere from +180 to -180
  // (minTilt is the larger value, as QuickTime VR object movies store it).
  o.minTilt = rows >= 2 ? 180.0f : 0.0f;
  o.maxTilt = rows >= 2 ? -180.0f : 0.0f;
  return o;
}

Bytes ObjectSample(const ObjiFields& object) {
  return QtAtomContainer(QtAtom::Parent("sean", {QtAtom::Leaf("obji", WriteFields(object))}));
}

}  // namespace ovix
