/*
 * Turns the 'NAVG' item of the user data into the object fields of the movie's description.
 * DescribeQtvr1Object reads the item and checks its length, ObjectFromNavg maps the record, and
 * the item's path and offset are stored last. A missing, unreadable or short item leaves the
 * description as it was, and the first video track is returned all the same.
 */
#include "movie/qtvr1_object.h"

#include <algorithm>
#include <cmath>

#include "text/plural.h"

namespace ovix {

ObjiFields ObjectFromNavg(const NavgFields& navg) {
  ObjiFields o = UnreadObjectInfo();
  o.majorVersion = navg.versionNumber;
  o.columns = navg.numberOfColumns;
  o.rows = navg.numberOfRows;
  o.movieType = navg.movieType;
  o.fieldOfView = o.defaultFieldOfView = o.minFieldOfView = static_cast<float>(navg.fieldOfView);
  o.minPan = static_cast<float>(navg.startHPan);
  o.maxPan = static_cast<float>(navg.endHPan);
  o.minTilt = static_cast<float>(navg.startVPan);
  o.maxTilt = static_cast<float>(navg.endVPan);
  o.defaultPan = static_cast<float>(navg.initialHPan);
  o.defaultTilt = static_cast<float>(navg.initialVPan);
  // A loopSize of 0 counts as one frame: with a frameDuration of 60 it gives 60, and a loopSize of
  // 4 gives 240.
  o.viewDuration =
      static_cast<std::uint32_t>(std::max<std::uint16_t>(navg.loopSize, 1)) * navg.frameDuration;
  if (navg.loopSize > 1) o.animationSettings |= animation::kAnimateViewFrames;
  // The absolute difference lets a range stored from high to low wrap too: 360 to 0 does, 0 to 350
  // does not.
  if (std::fabs(o.maxPan - o.minPan) >= 360.0f) o.controlSettings |= control::kWrapPan;
  return o;
}

const TrackReading* DescribeQtvr1Object(const ByteSource& source, MovieReading& movie,
                                        const FileAtom* navg, Findings* findings) {
  ObjectDescription& d = movie.description;
  const FileAtom* moov = movie.atoms.Find("moov");
  const TrackReading* image = movie.FirstTrack("vide");
  if (!navg) {
    findings->Problem(moov->path, moov->offset,
                      "no object description 'NAVG' in the movie's user data");
    return image;
  }
  Bytes body;
  if (!ReadAtomBody(source, *navg, &body, findings)) return image;
  const std::size_t size = RecordSize<NavgFields>();
  if (body.size() < size) {
    findings->Problem(
        navg->path, navg->offset,
        "'NAVG' holds " + Plural(body.size(), "byte", "bytes") + ", not " + std::to_string(size));
    return image;
  }
  NavgFields fields;
  ByteReader r(body);
  ReadFields(r, &fields);
  d.object = ObjectFromNavg(fields);
  // Another version is only noted; its fields have been taken by now.
  if (fields.versionNumber != 1)
    findings->Note(navg->path, navg->offset,
                   "'NAVG' version " + std::to_string(fields.versionNumber) + ", not 1");
  d.objectInfoPath = navg->path;
  d.objectInfoOffset = navg->offset;
  return image;
}

}  // namespace ovix
