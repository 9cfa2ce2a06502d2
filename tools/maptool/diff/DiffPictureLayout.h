// Where the diff picture puts its panels: OLD's column beside NEW's, panels top to bottom, at one scale.
#pragma once
#include <vector>

#include "tools/maptool/diff/ChangedRegions.h"

// The most pixels the panels may take across (one side's widest panel) or down (all panels' heights together)
// at full size; past that the picture is drawn scaled down by 2, 4, 8 ... until they fit, and says so.
constexpr int DiffPngMaxSpan = 4096;

// The picture's frame: around the columns, between them and between panels; a caption row is one text line.
constexpr int DiffFrameBorder = 8;
constexpr int DiffColumnGap = 8;
constexpr int DiffCaptionRow = 14;

// Where one panel sits in the picture: its cells, and the top-left pixel and size of its OLD and NEW images.
struct DiffPanelPlace {
    CellRegion cells;
    int oldX;
    int newX;
    int y;
    int width;
    int height;
};

// Invariant: scale is a power of two >= 1; each panel's image is its cells' pixels divided by scale, rounded up;
// OLD's images stand in the left column, NEW's in the right, panels top to bottom; each panel's caption is the
// text row above it, the picture's caption (OLD, NEW and the scale) the row at the top.
struct DiffPictureLayout {
    int scale = 1;
    int width = 0;
    int height = 0;
    std::vector<DiffPanelPlace> panels;
};

// The layout of panels (as diffPanels gives them) at the least scale that keeps them within DiffPngMaxSpan.
DiffPictureLayout diffPictureLayout(const std::vector<CellRegion>& panels);

