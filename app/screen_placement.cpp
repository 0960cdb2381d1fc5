// SPDX-License-Identifier: MIT
#include "screen_placement.h"

#include <algorithm>

namespace vellmor::window {
namespace {

// The frame's start along one side of the area: as far back as it sticks
// out past the far end, never before the near end.
int Place(int start, int length, int areaStart, int areaLength) {
  const int farthest = areaStart + areaLength - length;
  return std::max(areaStart, std::min(start, farthest));
}

}  // namespace

QPoint PlaceOnScreen(const QRect& frame, const QRect& available) {
  if (available.isEmpty()) return frame.topLeft();
  return {Place(frame.x(), frame.width(), available.x(), available.width()),
          Place(frame.y(), frame.height(), available.y(), available.height())};
}

}  // namespace vellmor::window
