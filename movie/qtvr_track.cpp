// Track 1, the QTVR track: its sample description describes the VR world and
// its one object node; its one sample, the scene sample, holds the node header.

#include "movie/atom_records.h"
#include "movie/track_skeleton.h"

namespace ovix {

namespace {

constexpr std::uint32_t kNodeId = 1;

// 'vrsc': the VR world header.
QtAtom WorldHeader() {
  VrscFields f;
  f.defaultNodeId = kNodeId;
  return QtAtom::Leaf("vrsc", WriteFields(f));
}

// 'nloc': where the node's data lies (in this movie's object track).
QtAtom NodeLocation() { return QtAtom::Leaf("nloc", WriteFields(NlocFields{})); }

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
  PlanOneSample(&t, movie, static_cast<std::uint32_t>(SceneSample().size()), chunkOffset);
  return t;
}

Bytes SceneSample() {
  NdhdFields f;
  f.nodeId = kNodeId;
  return QtAtomContainer(QtAtom::Parent("sean", {QtAtom::Leaf("ndhd", WriteFields(f))}));
}

}  // namespace ovix
