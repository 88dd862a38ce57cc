#pragma once
// Which way a turntable turned, as the pictures show it: the horizontal shift
// of the object's surface from one column's view to the next. A site's drag
// then makes the surface under the pointer follow the pointer, whatever the
// movie's reverse bit says.

#include <vector>

#include "frames/rgb_image.h"

namespace ovix {

/// The width the views are measured at: small copies are enough.
constexpr int kDragMeasureWidth = 160;

/// The shift of the surface between two views of neighbouring columns,
/// `first` and `next` (of one size): +1 when `next` shows it further right,
/// -1 further left, 0 when the pictures do not say clearly (no texture, a
/// blank frame, or parts moving both ways). Pixels that are the same in both
/// views (a static background) do not count.
int SurfaceShift(const RgbImage& first, const RgbImage& next);

/// The shift over several pairs of neighbouring views, each pair's first and
/// next in turn: the shift most pairs show, when they agree clearly; else 0.
int SurfaceShift(const std::vector<RgbImage>& pairs);

}  // namespace ovix
