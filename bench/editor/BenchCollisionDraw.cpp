// Collision drawing follows the view, not the map: a 4096 x 4096 tile map holding 1,000,000 shapes, about 500 of
// them in each view, against the same frame of a map holding only those 500. EditorScreen::draw at the editor's
// view, and the map view's frame (tile layers and collision map, as the editor draws them) at views anywhere on
// the map. It needs a real 800x600 window (run it under Xvfb): the tile window follows the screen's size.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/editor/EditorBench.h"
#include "collision/CollisionDraw.h"
#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorScreen.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMap.h"

namespace {

constexpr int MapTiles = 4096;
constexpr int MapPixels = MapTiles * 16;
constexpr int ShapeCount = 1000000;
constexpr int ShapesInView = 500;
constexpr int Rounds = 15;
constexpr int FramesPerRound = 40;

// The views of the second figure: the editor's own at (0, 0), and others spread over the map up to its far corner.
struct View {
    int x, y;
};
const View Views[] = {{0, 0},         {20000, 700},   {41216, 30000}, {5008, 52000},
                      {33000, 33000}, {64992, 12345}, {MapPixels - MapViewWidth, MapPixels - WindowHeight}};
constexpr int ViewCount = sizeof Views / sizeof Views[0];

// Appends a shape on points of its own; addSegment's duplicate search would make building 1,000,000 quadratic.
void appendShape(CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    int a = static_cast<int>(map.points.size());
    map.points.push_back({x1, y1});
    if (!isMarkerKind(kind)) map.points.push_back({x2, y2});
    CollisionShape shape{kind, a, isMarkerKind(kind) ? 0 : a + 1, 0, 0, {0, 0}, 0};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
}

const int Kinds[] = {Cl, Pl, Dr, Kl, Cl, Pl, LG, RG};

// The i-th shape in a view: short segments of the four kinds and markers of both kinds.
void appendInView(CollisionMap& map, const View& view, int i)
{
    int kind = Kinds[i % 8];
    int x = view.x + 8 + (i * 37) % (MapViewWidth - 48);
    int y = view.y + 8 + (i * 53 / 7) % (WindowHeight - 48);
    appendShape(map, kind, x, y, x + 10 + i % 29, y + 5 + i % 23);
}

bool nearAView(int x, int y)
{
    for (const View& view : Views) {
        if (x >= view.x - 64 && x < view.x + MapViewWidth + 64 && y >= view.y - 64 && y < view.y + WindowHeight + 64)
            return true;
    }
    return false;
}

// Short shapes anywhere on the map but in or near a view.
void appendOutOfView(CollisionMap& map, std::mt19937& random, int i)
{
    std::uniform_int_distribution<int> anywhere(0, MapPixels - 64);
    int x, y;
    do {
        x = anywhere(random), y = anywhere(random);
    } while (nearAView(x, y));
    appendShape(map, Kinds[i % 8], x, y, x + 10 + i % 29, y + 5 + i % 23);
}

// The whole map, with ShapesInView shapes in each view spread through its list, and for each view the map of
// those alone.
void buildMaps(CollisionMap& full, std::vector<CollisionMap>& inView)
{
    std::mt19937 random(4096);
    const int every = ShapeCount / (ShapesInView * ViewCount);
    int shown = 0;
    for (int i = 0; i < ShapeCount; ++i) {
        if (i % every == 0 && shown < ShapesInView * ViewCount) {
            const int view = shown % ViewCount;
            appendInView(full, Views[view], shown / ViewCount);
            appendInView(inView[view], Views[view], shown / ViewCount);
            ++shown;
        } else {
            appendOutOfView(full, random, i);
        }
    }
}

// Every cell of every layer in and around the view holds a tile (codes 1 to 255).
void paintView(TileMap& map, const View& view)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int r = (view.y >> 4) - 1; r < ((view.y + WindowHeight) >> 4) + 2; ++r) {
            for (int c = (view.x >> 4) - 1; c < ((view.x + MapViewWidth) >> 4) + 2; ++c) {
                if (r < 0 || c < 0 || r >= map.height || c >= map.width) continue;
                int i = tileCellIndex(map, c, r);
                map.layers[layer][i] = static_cast<std::int16_t>(1 + (i + layer * 7) % 255);
            }
        }
    }
}

void printStep(const char* figure, const std::string& measured)
{
    reportNote(figure, measured.c_str(), "step, no goal");
}

// The editor showing map through index, for one frame.
void drawEditorWith(EditorScreen& editor, BITMAP* backBuffer, CollisionMap& map, ShapeIndex& index)
{
    // lent to the session for the frame, and taken back before it could free it
    editor.session.collision.reset(&map);
    std::swap(editor.session.shapeIndex, index);
    editor.draw(backBuffer);
    std::swap(editor.session.shapeIndex, index);
    editor.session.collision.release();
}

void benchEditorFrame(EditorScreen& editor, BITMAP* backBuffer, CollisionMap& full, ShapeIndex& fullIndex,
                      CollisionMap& inView, ShapeIndex& inViewIndex)
{
    std::unique_ptr<CollisionMap> own = std::move(editor.session.collision);
    std::vector<std::vector<double>> frames =
        roundMedians({[&] { drawEditorWith(editor, backBuffer, full, fullIndex); },
                      [&] { drawEditorWith(editor, backBuffer, inView, inViewIndex); }},
                     Rounds, FramesPerRound);
    editor.session.collision = std::move(own);
    Spread frame = spreadOf(roundRatios(frames[0], frames[1]));
    reportRow("EditorScreen::draw, 1,000,000 shapes (500 in view) vs 500", shownRatios(frame).c_str(), "<= 1.1x",
              frame.median <= 1.1);
    printStep("step: medians, 1,000,000 shapes / 500 shapes",
              shown("%.3f", spreadOf(frames[0]).median * 1e3) + shown(" / %.3f ms", spreadOf(frames[1]).median * 1e3));
}

// The map view's frame at view as the editor draws it: blue, the tile layers, the collision map.
void drawViewFrame(EditorScreen& editor, BITMAP* mapView, const View& view, const CollisionMap& map,
                   ShapeIndex& index)
{
    clear_to_color(mapView, makecol(MapViewBlue.r, MapViewBlue.g, MapViewBlue.b));
    drawTileLayers(mapView, *editor.session.tiles, editor.tileSets, view.x, view.y, editor.layerVisible);
    drawCollisionMap(mapView, map, index, view.x, view.y);
}

void benchFramesAnywhere(EditorScreen& editor, BITMAP* backBuffer, CollisionMap& full, ShapeIndex& fullIndex,
                         std::vector<CollisionMap>& inView, std::vector<ShapeIndex>& inViewIndex)
{
    BITMAP* mapView = create_sub_bitmap(backBuffer, PanelWidth, 0, MapViewWidth, WindowHeight);
    // both sides go round the views frame by frame, so that the two frames of a turn show the same view
    int fullView = 0, ownView = 0;
    auto nextView = [](int& view) { return view = (view + 1) % ViewCount; };
    std::vector<std::vector<double>> frames =
        roundMedians({[&] { drawViewFrame(editor, mapView, Views[nextView(fullView)], full, fullIndex); },
                      [&] {
                          const int view = nextView(ownView);
                          drawViewFrame(editor, mapView, Views[view], inView[view], inViewIndex[view]);
                      }},
                     Rounds, FramesPerRound);
    Spread frame = spreadOf(roundRatios(frames[0], frames[1]));
    reportRow("map view frame anywhere, 1,000,000 shapes (500 in view) vs 500", shownRatios(frame).c_str(),
              "<= 1.1x", frame.median <= 1.1);
    printStep("step: medians, 1,000,000 shapes / 500 shapes",
              shown("%.3f", spreadOf(frames[0]).median * 1e3) + shown(" / %.3f ms", spreadOf(frames[1]).median * 1e3));

    // the collision drawing alone, through the index and by walking every shape
    std::vector<std::vector<double>> draws = roundMedians(
        {[&] {
             const View& view = Views[nextView(fullView)];
             drawCollisionMap(mapView, full, fullIndex, view.x, view.y);
         },
         [&] {
             const int view = nextView(ownView);
             drawCollisionMap(mapView, inView[view], inViewIndex[view], Views[view].x, Views[view].y);
         }},
        Rounds, FramesPerRound);
    printStep("step: drawCollisionMap alone, 1,000,000 vs 500", shownRatios(spreadOf(roundRatios(draws[0], draws[1]))));
    printStep("step: medians, drawCollisionMap 1,000,000 / 500",
              shown("%.3f", spreadOf(draws[0]).median * 1e3) + shown(" / %.3f ms", spreadOf(draws[1]).median * 1e3));
    double walked = bestSeconds(5, [&] { drawCollisionMap(mapView, full, Views[1].x, Views[1].y); });
    printStep("step: drawCollisionMap walking all 1,000,000", shown("%.2f ms", walked * 1e3));
    destroy_bitmap(mapView);
}

void benchCollisionDraw(EditorScreen& editor, BITMAP* backBuffer)
{
    CollisionMap full;
    std::vector<CollisionMap> inView(ViewCount);
    buildMaps(full, inView);
    ShapeIndex fullIndex;
    double built = bestSeconds(1, [&] { followMap(fullIndex, full); });
    printStep("step: the index of 1,000,000 shapes built", shown("%.0f ms", built * 1e3));
    std::vector<ShapeIndex> inViewIndex(ViewCount);
    for (int i = 0; i < ViewCount; ++i) followMap(inViewIndex[i], inView[i]);
    benchEditorFrame(editor, backBuffer, full, fullIndex, inView[0], inViewIndex[0]);
    benchFramesAnywhere(editor, backBuffer, full, fullIndex, inView, inViewIndex);
}

}  // namespace

int main()
{
    if (!openBenchWindow("EditorScreen::draw, 1,000,000 shapes")) return 1;
    char pattern[] = "/tmp/bench-collision-draw-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, MapTiles, MapTiles)) return 1;
    std::string root = pattern;
    EditorScreen* editor = new EditorScreen(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->session.tiles || !editor->tileSets[0]) return 1;
    // only the tile windows of the views are ever drawn, so painting them gives the frames of a fully painted map
    for (const View& view : Views) paintView(*editor->session.tiles, view);
    editor->selectedTile = 17;
    editor->brushWidth = 4;
    editor->brushHeight = 3;
    // No mouse driver is installed, so the pointer is a plain global: put it over the map view.
    mouse_x = PanelWidth + 300;
    mouse_y = 300;
    BITMAP* backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    benchCollisionDraw(*editor, backBuffer);
    // the editor is not deleted: its destructor would save a 128 MB tile map only to throw it away
    std::filesystem::remove_all(root);
    return 0;
}
END_OF_MAIN()
