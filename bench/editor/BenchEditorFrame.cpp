// One editor frame at its worst: EditorScreen::draw with four fully painted layers, 10,000 collision shapes in
// the view, a brush in the palette and the cursor, in frames per second, against a bare loop of the tile
// draw_sprite calls, and against that loop followed by a bare do_line loop of the same shapes' lines with the same
// brush, which leaves the editor's own overhead. It needs a real 800x600 window (run it under Xvfb): the tile
// window follows the screen's size.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/editor/EditorBench.h"
#include "collision/CollisionDraw.h"
#include "collision/CollisionMap.h"
#include "collision/Vec2.h"
#include "editor/EditorScreen.h"
#include "tiles/MapConfig.h"
#include "tiles/TileCode.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

constexpr int ShapeCount = 10000;
constexpr int Rounds = 10;
constexpr int FramesPerRound = 30;

// ShapeCount shapes spread over the map view: short segments of the four kinds, and markers of both kinds.
void drawShapesInView(CollisionMap& map)
{
    const int kinds[] = {Cl, Pl, Dr, Kl, Cl, Pl, LG, RG};
    for (int i = 0; map.shapes.size() < static_cast<std::size_t>(ShapeCount); ++i) {
        int kind = kinds[i % 8];
        int x = 8 + (i * 37) % (MapViewWidth - 48);
        int y = 8 + (i * 53 / 7) % (WindowHeight - 48);
        if (isMarkerKind(kind)) addMarker(map, kind, x, y);
        else addSegment(map, kind, x, y, x + 10 + i % 29, y + 5 + i % 23);
    }
}

// The draw_sprite calls of the tile window at this screen size, in the order drawTileLayers makes them.
struct SpriteCall {
    BITMAP* tile;
    int x, y;
};

std::vector<SpriteCall> tileWindowCalls(const EditorScreen& editor)
{
    const int columns = (SCREEN_W >> 4) + 2;
    const int rows = (SCREEN_H >> 4) + 2;
    const TileMap& map = *editor.session.tiles;
    std::vector<SpriteCall> calls;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int r = 0; r < std::min(rows, map.height); ++r) {
            for (int c = 0; c < std::min(columns, map.width); ++c) {
                BITMAP* tile = tileBitmap(editor.tileSets, map.layers[layer][tileCellIndex(map, c, r)]);
                if (tile) calls.push_back({tile, c * 16, r * 16});
            }
        }
    }
    return calls;
}

// The do_line calls drawCollisionMap makes for map, in its order, with the colours made once.
struct LineCall {
    int x1, y1, x2, y2, colour;
};

std::vector<LineCall> collisionLineCalls(const CollisionMap& map)
{
    std::vector<LineCall> calls;
    const int colours[ShapeKindCount] = {makecol(255, 64, 0),   makecol(255, 255, 0), makecol(255, 255, 0),
                                         makecol(0, 192, 0),    makecol(255, 0, 255), makecol(0, 192, 192)};
    for (const CollisionShape& shape : map.shapes) {
        if (!isSegmentKind(shape.kind) || !isUsableShape(map, shape)) continue;
        const CollisionPoint& a = map.points[shape.pointA];
        const CollisionPoint& b = map.points[shape.pointB];
        calls.push_back({a.x, a.y, b.x, b.y, colours[shape.kind]});
        if (shape.kind != Cl) continue;
        Vec2 normal = perpendicular(Vec2{static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y)});
        setLength(normal, CollisionTickLength, normal);
        float mx = static_cast<float>((a.x + b.x) / 2.0), my = static_cast<float>((a.y + b.y) / 2.0);
        calls.push_back({static_cast<int>(mx), static_cast<int>(my), static_cast<int>(mx + normal.x),
                         static_cast<int>(my + normal.y), colours[Cl]});
    }
    for (const CollisionShape& shape : map.shapes) {
        if (!isMarkerKind(shape.kind) || !isUsableShape(map, shape)) continue;
        const CollisionPoint& p = map.points[shape.pointA];
        int arm = shape.kind == LG ? CollisionFlagSize : -CollisionFlagSize;
        calls.push_back({p.x, p.y, p.x, p.y + CollisionFlagSize, colours[LG]});
        calls.push_back({p.x, p.y, p.x + arm, p.y, colours[LG]});
    }
    return calls;
}

void benchFrame(EditorScreen& editor, BITMAP* backBuffer)
{
    BITMAP* mapView = create_sub_bitmap(backBuffer, PanelWidth, 0, MapViewWidth, WindowHeight);
    std::vector<SpriteCall> sprites = tileWindowCalls(editor);
    std::vector<LineCall> lines = collisionLineCalls(*editor.session.collision);
    auto frame = [&] { editor.draw(backBuffer); };
    auto bareTiles = [&] {
        for (const SpriteCall& call : sprites) draw_sprite(mapView, call.tile, call.x, call.y);
    };
    auto bareTilesAndLines = [&] {
        bareTiles();
        for (const LineCall& call : lines) do_line(mapView, call.x1, call.y1, call.x2, call.y2, call.colour, plotThickPixel);
    };
    auto frameWithoutCollision = [&] {
        editor.layerVisible[TileLayers] = false;
        editor.draw(backBuffer);
        editor.layerVisible[TileLayers] = true;
    };
    std::vector<std::vector<double>> seconds =
        roundMedians({frame, bareTiles, bareTilesAndLines, frameWithoutCollision}, Rounds, FramesPerRound);
    Spread frameTime = spreadOf(seconds[0]);
    double fps = 1.0 / frameTime.median;
    reportRow("EditorScreen::draw, worst case, frames per second", shown("%.0f fps", fps).c_str(),
              ">= 60 fps (refresh)", fps >= 60.0);
    Spread overTiles = spreadOf(roundRatios(seconds[0], seconds[1]));
    // most of this is the plus-shaped brush of every line, which the drawing keeps: a figure, not a goal
    reportNote("EditorScreen::draw, worst case, vs bare tile loop", shownRatios(overTiles).c_str(), "figure, no goal");
    Spread overParts = spreadOf(roundRatios(seconds[0], seconds[2]));
    reportRow("EditorScreen::draw, worst case, vs tiles + bare do_line loop", shownRatios(overParts).c_str(),
              "<= 1.5x", overParts.median <= 1.5);
    reportNote("step: medians, frame / tiles / tiles + lines",
               (shown("%.2f", frameTime.median * 1e3) + shown(" / %.2f", spreadOf(seconds[1]).median * 1e3) +
                shown(" / %.2f ms", spreadOf(seconds[2]).median * 1e3))
                   .c_str(),
               "step, no goal");
    Spread hidden = spreadOf(roundRatios(seconds[3], seconds[1]));
    reportNote("step: the same frame with the collision map hidden", shownRatios(hidden).c_str(), "step, no goal");
    destroy_bitmap(mapView);
}

}  // namespace

int main()
{
    if (!openBenchWindow("EditorScreen::draw, worst case")) return 1;
    char pattern[] = "/tmp/bench-editor-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, 128, 128) || !std::filesystem::exists(pattern)) return 1;
    std::string root = pattern;
    EditorScreen* editor = new EditorScreen(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->session.tiles || !editor->tileSets[0]) return 1;
    paintCells(*editor->session.tiles, editor->session.tiles->width, editor->session.tiles->height);
    drawShapesInView(*editor->session.collision);
    editor->selectedTile = 17;
    editor->brushWidth = 4;
    editor->brushHeight = 3;
    // No mouse driver is installed, so the pointer is a plain global: put it over the map view.
    mouse_x = PanelWidth + 300;
    mouse_y = 300;
    BITMAP* backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    benchFrame(*editor, backBuffer);
    delete editor;
    std::filesystem::remove_all(root);
    return 0;
}
END_OF_MAIN()
