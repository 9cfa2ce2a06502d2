// The map view's offset kept within its limits, and the title that says where.
#include "editor/EditorView.h"

#include <algorithm>

#include "tiles/TileSet.h"

namespace {

// Holds the view's corner inside the map. makeEditorView works out the limits once from the map's
// size, and moveView goes through placeView, which clamps each axis on its own: with limitX 500, a
// move of 48 from scrollX 490 stops at 500.
int clampTo(long long value, int limit)
{
    return static_cast<int>(std::clamp<long long>(value, 0, limit));
}

}  // namespace

EditorView makeEditorView(int width, int height)
{
    EditorView view;
    // Widened before multiplying so a large width cannot overflow int; a map narrower than the
    // view gives a negative difference, which becomes limit 0.
    view.limitX = clampTo(static_cast<long long>(width) * TileSize - MapViewWidth, 1 << 30);
    view.limitY = clampTo(static_cast<long long>(height) * TileSize - MapViewHeight, 1 << 30);
    return view;
}

void placeView(EditorView& view, long long x, long long y)
{
    view.scrollX = clampTo(x, view.limitX);
    view.scrollY = clampTo(y, view.limitY);
}

void moveView(EditorView& view, long long dx, long long dy)
{
    placeView(view, view.scrollX + dx, view.scrollY + dy);
}

std::string viewTitle(const std::string& name, const std::string& folder, int width, int height, int cellX,
                      int cellY, const EditorView& view)
{
    std::string title = name + " - " + folder + " - " + std::to_string(width) + " x " + std::to_string(height);
    if (cellX >= 0) title += " - cell " + std::to_string(cellX) + ", " + std::to_string(cellY);
    return title + " - view " + std::to_string(view.scrollX) + ", " + std::to_string(view.scrollY);
}
