// Track 1, the QTVR track: its sample description describes the VR world and
// its one object node; its one sample, the scene sample, holds the node header.

#include "movie/track_skeleton.h"

namespace ovix {

namespace {

constexpr std::uint16_t kQtvrMajorVersion = 2;
constexpr std::uint32_t kNodeId = 1;

// 'vrsc': the VR world header.
QtAtom WorldHeader() {
  ByteWriter w;
  w.U16(kQtvrMajorVersion).U16(0);
  w.U32(0);         // nameAtomID
  w.U32(kNodeId);   // defaultNodeID
  w.U32(0);         // vrWorldFlags
  w.U32(0).U32(0);  // reserved
  return QtAtom::Leaf("vrsc", w.Take());
}

// 'nloc': where the node's data lies (in this movie's object track).
QtAtom NodeLocation() {
  ByteWriter w;
  w.U16(kQtvrMajorVersion).U16(0);
  w.Code("obje");   // nodeType
  w.U32(0);         // locationFlags
  w.U32(0);         // locationData
  w.U32(0).U32(0);  // reserved
  return QtAtom::Leaf("nloc", w.Take());
}

Bytes QtvrSampleEntry() {
  // The node ID atom 'vrni' carries the node's ID as its atom ID, which is 1
  // like every QT atom here. 'imgp' announces one child and carries none.
  return QtAtomContainer(
      QtAtom::Parent("sean", {WorldHeader(), QtAtom::Announcing("imgp", 1),
                              QtAtom::Parent("vrnp", {QtAtom::Parent("vrni", {NodeLocation()})})}));
}

}  // namespace

TrackPlan QtvrTrack(const MovieCommon& movie, std::uint32_t chunkOffset) {
  TrackPlan t;
  t.trackId = 1;
  t.reference = TrackReference{"obje", 2};
  t.mediaSubtype = "qtvr";
  t.mediaFlags = 0x80000001;
  t.mediaFlagsMask = 0x00010296;
  t.mediaName = "QTVR Mediensteuerung";
  t.mediaInformationHeader = BaseMediaInformationHeader();
  t.dataFlagsMask = 0x0001006C;
  t.sampleFormat = "qtvr";
  t.sampleEntryRest = QtvrSampleEntry();
  t.sttsCount = 1;
  t.sttsDuration = movie.frameCount;
  t.samplesPerChunk = 1;
  t.sampleSize = static_cast<std::uint32_t>(SceneSample().size());
  t.sampleCount = 1;
  t.chunkOffsets = {chunkOffset};
  return t;
}

Bytes SceneSample() {
  ByteWriter ndhd;
  ndhd.U16(kQtvrMajorVersion).U16(0);
  ndhd.Code("obje");  // nodeType
  ndhd.U32(kNodeId);
  ndhd.U32(0).U32(0);  // nameAtomID, commentAtomID
  ndhd.U32(0).U32(0);  // reserved
  return QtAtomContainer(QtAtom::Parent("sean", {QtAtom::Leaf("ndhd", ndhd.Take())}));
}

}  // namespace ovix
