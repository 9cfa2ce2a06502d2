// The map view's offset: which map pixels the view shows, window points as map pixels, and how the view moves.
#pragma once
#include <string>

#include "editor/EditorLayout.h"

// How far one press or notch of each moving input takes the view, in map pixels.
constexpr int ViewArrowStep = 16;            // an arrow key: one cell
constexpr int ViewShiftArrowStep = 16 * 16;  // Shift with an arrow key
constexpr int ViewPageStep = 32 * 16;        // Page Up, Page Down
constexpr int ViewWheelStep = 3 * 16;        // one notch of the wheel

// The map pixel shown at the map view's top-left corner, and how far it may go. Invariant, kept by every function
// here: 0 <= scrollX <= limitX and 0 <= scrollY <= limitY, where limitX = max(0, 16 x map width - MapViewWidth)
// and limitY = max(0, 16 x map height - MapViewHeight): a map that fits the view never moves.
struct EditorView {
    int scrollX = 0;
    int scrollY = 0;
    int limitX = 0;
    int limitY = 0;
};

// A view at (0, 0) of a map of width x height cells.
EditorView makeEditorView(int width, int height);

// Puts the view's corner at map pixel (x, y), or as near as its limits allow.
void placeView(EditorView& view, long long x, long long y);

// Moves the view by (dx, dy) map pixels, stopping at its limits.
void moveView(EditorView& view, long long dx, long long dy);

// The map pixel under window point (x, y) of the map view: (x - PanelWidth + scrollX, y + scrollY).
inline int mapXOfWindow(const EditorView& view, int windowX) { return windowX - PanelWidth + view.scrollX; }
inline int mapYOfWindow(const EditorView& view, int windowY) { return windowY + view.scrollY; }

// The window title: "Map1 - Data/Maps/Map1 - 128 x 128 - cell 40, 12 - view 480, 0"; without the cell part when
// cellX is negative (the pointer is over no cell of the map).
std::string viewTitle(const std::string& name, const std::string& folder, int width, int height, int cellX,
                      int cellY, const EditorView& view);
