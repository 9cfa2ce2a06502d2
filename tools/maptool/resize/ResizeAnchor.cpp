// The anchors of a resize and the shift each gives.
#include "tools/maptool/resize/ResizeAnchor.h"

namespace {

// The shift along one axis for a kept low edge (0), middle (1) or high edge (2).
int axisShift(int place, int oldSize, int newSize)
{
    int change = newSize - oldSize;
    if (place == 0) return 0;
    return place == 1 ? change / 2 : change;
}

} // namespace

bool parseResizeAnchor(const std::string& name, ResizeAnchor& anchor)
{
    for (int i = 0; i < 9; ++i) {
        if (name != ResizeAnchorNames[i]) continue;
        anchor = static_cast<ResizeAnchor>(i);
        return true;
    }
    return false;
}

CellShift anchorShift(ResizeAnchor anchor, int oldWidth, int oldHeight, int newWidth, int newHeight)
{
    int place = static_cast<int>(anchor);
    return {axisShift(place % 3, oldWidth, newWidth), axisShift(place / 3, oldHeight, newHeight)};
}
