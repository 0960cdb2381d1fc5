// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>

namespace vellmor::window {

// Where a window's frame goes so that all of it is on the screen's free
// area: where it is, moved only as far as needed, its size kept. A frame
// larger than the area keeps its top left corner there, so the title bar
// and the menu stay within reach.
[[nodiscard]] QPoint PlaceOnScreen(const QRect& frame, const QRect& available);

}  // namespace vellmor::window
