// The layout of the diff picture: the least power-of-two scale that keeps the panels within the span, then each
// panel's place.
#include "tools/maptool/diff/DiffPictureLayout.h"

#include <algorithm>

#include "tiles/TileSet.h"

namespace {

// The narrowest column: room for the captions.
constexpr int MinColumnWidth = 24 * 8;

// Both bounds are included, so cells 3 to 5 make 3 tiles. The sum is widened first so that large
// maps do not overflow int.
long long panelPixels(int first, int last) { return (static_cast<long long>(last) - first + 1) * TileSize; }

// Rounds up so that a partial last step keeps its pixel: 100 pixels at scale 8 give 13.
int scaledSize(long long pixels, int scale) { return static_cast<int>((pixels + scale - 1) / scale); }

} // namespace

DiffPictureLayout diffPictureLayout(const std::vector<CellRegion>& panels)
{
    DiffPictureLayout layout;
    long long widest = 0, tallest = 0;
    for (const CellRegion& cells : panels) {
        widest = std::max(widest, panelPixels(cells.left, cells.right));
        tallest += panelPixels(cells.top, cells.bottom);
    }
    // Captions, gaps and borders are not counted against the span. A widest panel of 5000 pixels
    // passes 4096, so the scale becomes 2.
    while (widest > 1LL * DiffPngMaxSpan * layout.scale || tallest > 1LL * DiffPngMaxSpan * layout.scale)
        layout.scale *= 2;
    int column = std::max(scaledSize(widest, layout.scale), MinColumnWidth);
    int y = DiffFrameBorder + DiffCaptionRow;
    for (const CellRegion& cells : panels) {
        y += DiffCaptionRow;
        DiffPanelPlace place{cells, DiffFrameBorder, DiffFrameBorder + column + DiffColumnGap, y,
                             scaledSize(panelPixels(cells.left, cells.right), layout.scale),
                             scaledSize(panelPixels(cells.top, cells.bottom), layout.scale)};
        layout.panels.push_back(place);
        y += place.height + DiffColumnGap;
    }
    layout.width = 2 * DiffFrameBorder + 2 * column + DiffColumnGap;
    // The loop leaves a gap after the last panel, which is taken back here; with no panels there
    // was none to take.
    layout.height = y + DiffFrameBorder - (panels.empty() ? 0 : DiffColumnGap);
    return layout;
}

