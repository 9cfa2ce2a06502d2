// One editor frame at its worst: EditorScreen::draw with four fully painted layers, 10,000 collision shapes in
// the view, a brush in the palette and the cursor, in frames per second and against a bare loop of the tile
// draw_sprite calls. It needs a real 800x600 window (run it under Xvfb): the tile window follows the screen's size.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "collision/CollisionMap.h"
#include "editor/EditorScreen.h"
#include "tiles/MapConfig.h"
#include "tiles/TileCode.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr int MapViewWidth = WindowWidth - PanelWidth;
constexpr int ShapeCount = 10000;
constexpr int FramesPerTurn = 50;
constexpr int Turns = 10;

// A sheet of 256 distinct tiles; every 17th pixel is the mask colour, so every tile is drawn masked.
BITMAP* makeSheet()
{
    BITMAP* sheet = create_bitmap(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            putpixel(sheet, x, y, (x + y) % 17 == 0 ? bitmap_mask_color(sheet) : makecol(x, y, 99));
    }
    return sheet;
}

// The editor's working directory: the sheet and a default-sized Map.cfg, no map files yet.
bool writeEditorData(const std::string& root)
{
    std::string sheetPath = root + "/" + TileSheetPath, mapDirectory = root + "/" + MapDirectory;
    std::filesystem::create_directories(std::filesystem::path(sheetPath).parent_path());
    std::filesystem::create_directories(mapDirectory);
    BITMAP* sheet = makeSheet();
    bool saved = save_bitmap(sheetPath.c_str(), sheet, nullptr) == 0;
    destroy_bitmap(sheet);
    std::FILE* config = std::fopen((mapDirectory + MapConfigFileName).c_str(), "w");
    if (!config) return false;
    std::fputs(mapConfigText({"Bench", 128, 128}).c_str(), config);
    std::fclose(config);
    return saved;
}

// Every cell of every layer holds a tile (codes 1 to 255).
void paintEveryCell(TileMap& map)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < map.width * map.height; ++i)
            map.layers[layer][i] = static_cast<std::int16_t>(1 + (i + layer * 7) % 255);
    }
}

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
    const TileMap& map = *editor.tileMap;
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

std::string shown(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Seconds per frame of each piece of work, the best turn of Turns taken in rotation, so that a burst of load
// on the machine does not favour one of them.
std::vector<double> bestFrameSeconds(const std::vector<std::function<void()>>& works)
{
    std::vector<double> best(works.size(), 1e30);
    for (int turn = 0; turn < Turns; ++turn) {
        for (std::size_t i = 0; i < works.size(); ++i) {
            double took = bestSeconds(1, [&] {
                for (int f = 0; f < FramesPerTurn; ++f) works[i]();
            });
            best[i] = std::min(best[i], took / FramesPerTurn);
        }
    }
    return best;
}

void benchFrame(EditorScreen& editor, BITMAP* backBuffer)
{
    BITMAP* mapView = create_sub_bitmap(backBuffer, PanelWidth, 0, MapViewWidth, WindowHeight);
    std::vector<SpriteCall> calls = tileWindowCalls(editor);
    auto frame = [&] { editor.draw(backBuffer); };
    auto bareTiles = [&] {
        for (const SpriteCall& call : calls) draw_sprite(mapView, call.tile, call.x, call.y);
    };
    auto frameWithoutCollision = [&] {
        editor.layerVisible[TileLayers] = false;
        editor.draw(backBuffer);
        editor.layerVisible[TileLayers] = true;
    };
    std::vector<double> best = bestFrameSeconds({frame, bareTiles, frameWithoutCollision});
    double fps = 1.0 / best[0];
    reportRow("EditorScreen::draw, worst case, frames per second", shown("%.0f fps", fps).c_str(),
              ">= 60 fps (refresh)", fps >= 60.0);
    std::string ratio = shown("%.2fx", best[0] / best[1]) + shown(" (%.2f ms / ", best[0] * 1e3) +
                        shown("%.2f ms)", best[1] * 1e3);
    reportRow("EditorScreen::draw, worst case, vs bare tile loop", ratio.c_str(), "<= 1.5x", best[0] / best[1] <= 1.5);
    reportNote("step: the same frame with the collision map hidden",
               (shown("%.2fx", best[2] / best[1]) + shown(" (%.2f ms)", best[2] * 1e3)).c_str(), "step, no goal");
    destroy_bitmap(mapView);
}

}  // namespace

int main()
{
    if (allegro_init() != 0) {
        reportRow("EditorScreen::draw, worst case", "no display", "needs a window", false);
        return 1;
    }
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WindowWidth, WindowHeight, 0, 0) != 0) {
        reportRow("EditorScreen::draw, worst case", "no 800x600 window", "needs a window", false);
        return 1;
    }
    char pattern[] = "/tmp/bench-editor-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern) || !std::filesystem::exists(pattern)) return 1;
    std::string root = pattern;
    EditorScreen* editor = new EditorScreen(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->tileMap || !editor->tileSets[0]) return 1;
    paintEveryCell(*editor->tileMap);
    drawShapesInView(*editor->collisionMap);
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
