// Frames of the view that moves, on a 4096 x 4096 map painted in every cell of every layer and holding 1,000,000
// shapes: the frames of the overview and the frame that opens it (its cells worked out, its shapes kept from the
// last opening) against a normal frame, and a frame after a one-cell move against the same frame without one. The
// two sides of each ratio take turns frame by frame. It needs a real 800x600 window (run it under Xvfb): the tile
// window follows the screen's size.
#include <allegro.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/editor/EditorBench.h"
#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorScreen.h"
#include "editor/EditorView.h"
#include "editor/Overview.h"
#include "tiles/TileMap.h"

namespace {

constexpr int MapTiles = 4096;
constexpr int ShapeCount = 1000000;
constexpr int Rounds = 15;
constexpr int FramesPerRound = 10;
// The view sits in the middle of the map, where a move in any direction is possible.
constexpr int MiddleX = MapTiles * 16 / 2;
constexpr int MiddleY = MapTiles * 16 / 2;

const int Kinds[] = {Cl, Pl, Dr, Kl, Cl, Pl, LG, RG};

// Short shapes all over the map, one in 2000 (500 of them) around the middle view; addSegment's search for a
// duplicate would make building them quadratic, so each gets points of its own.
void scatterShapes(CollisionMap& map)
{
    std::mt19937 random(20);
    std::uniform_int_distribution<int> anywhere(0, MapTiles * 16 - 64);
    std::uniform_int_distribution<int> nearX(MiddleX - 64, MiddleX + MapViewWidth + 64);
    std::uniform_int_distribution<int> nearY(MiddleY - 64, MiddleY + MapViewHeight + 64);
    for (int i = 0; i < ShapeCount; ++i) {
        bool near = i % 2000 == 0;
        int x = near ? nearX(random) : anywhere(random), y = near ? nearY(random) : anywhere(random);
        int kind = Kinds[i % 8];
        int a = static_cast<int>(map.points.size());
        map.points.push_back({x, y});
        if (!isMarkerKind(kind)) map.points.push_back({x + 10 + i % 29, y + 5 + i % 23});
        CollisionShape shape{kind, a, isMarkerKind(kind) ? 0 : a + 1, 0, 0, {0, 0}, 0};
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
}

void reportSpreadRow(const char* figure, const std::vector<double>& ratios, const char* goal, double limit,
                     double measuredSeconds, double floorSeconds)
{
    Spread spread = spreadOf(ratios);
    std::string measured = shownRatios(spread) + " (" + shownSeconds(measuredSeconds) + " / " +
                           shownSeconds(floorSeconds) + ")";
    reportRow(figure, measured.c_str(), goal, spread.median <= limit);
}

void benchViewFrames(EditorScreen& editor, BITMAP* backBuffer)
{
    placeView(editor.view, MiddleX, MiddleY);
    auto normal = [&] {
        placeView(editor.view, MiddleX, MiddleY);
        editor.draw(backBuffer);
    };
    auto openingOverview = [&] {
        editor.toggleOverview();
        editor.draw(backBuffer);
        editor.toggleOverview();
    };
    // as at the first opening: every shape drawn into the picture again
    auto openingAllShapes = [&] {
        noteShapeRemoved(editor.overview);
        openingOverview();
    };
    // as after a right click's removal: the picture drawn again where the shape lay, then the opening
    CollisionMap& shapes = *editor.session.collision;
    std::size_t removing = 0;
    auto openingAfterRemoval = [&] {
        while (removing < shapes.shapes.size() && shapes.shapes[removing].kind == Removed) ++removing;
        if (removing < shapes.shapes.size()) {
            const CollisionShape& shape = shapes.shapes[removing];
            const CollisionPoint& a = shapes.points[shape.pointA];
            const CollisionPoint& b = isMarkerKind(shape.kind) ? a : shapes.points[shape.pointB];
            MapRect where{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            indexedRemoveShape(editor.session.shapeIndex, shapes, static_cast<int>(removing));
            noteShapeChanged(editor.overview, *editor.session.tiles, shapes, editor.session.shapeIndex, where);
        }
        openingOverview();
    };
    auto shownOverview = [&] {
        editor.overview.shown = true;
        editor.draw(backBuffer);
        editor.overview.shown = false;
    };
    // Both draw the view one cell right of the middle, the same tiles and shapes: one moved there by an arrow's
    // step just before, the other was put there and did not move.
    auto afterMove = [&] {
        placeView(editor.view, MiddleX, MiddleY);
        moveView(editor.view, ViewArrowStep, 0);
        editor.draw(backBuffer);
    };
    auto notMoved = [&] {
        placeView(editor.view, MiddleX + ViewArrowStep, MiddleY);
        editor.draw(backBuffer);
    };
    editor.toggleOverview();  // the sheet's mean colours are worked out once, at the first opening
    editor.toggleOverview();
    // apart, so that each side of a ratio follows a frame of the other, and never one of a third work
    std::vector<std::vector<double>> seconds = roundMedians({normal, openingOverview, shownOverview, openingAllShapes,
                                                              openingAfterRemoval},
                                                            Rounds, FramesPerRound);
    std::vector<std::vector<double>> scrolled = roundMedians({afterMove, notMoved}, Rounds, FramesPerRound);
    std::vector<std::vector<double>> same = roundMedians({notMoved, notMoved}, Rounds, FramesPerRound);
    double normalTime = spreadOf(seconds[0]).median;
    reportSpreadRow("overview 4096x4096, 1M shapes: its frames vs a frame", roundRatios(seconds[2], seconds[0]),
                    "median <= 2x", 2.0, spreadOf(seconds[2]).median, normalTime);
    reportSpreadRow("overview 4096x4096, 1M shapes: the frame opening it vs a frame",
                    roundRatios(seconds[1], seconds[0]), "median <= 2x", 2.0, spreadOf(seconds[1]).median,
                    normalTime);
    reportSpreadRow("overview 4096x4096, 1M shapes: opening it after a removal", roundRatios(seconds[4], seconds[0]),
                    "median <= 2x", 2.0, spreadOf(seconds[4]).median, normalTime);
    reportNote("the first opening, every shape drawn into it",
               (shownRatios(spreadOf(roundRatios(seconds[3], seconds[0]))) + " (" +
                shownSeconds(spreadOf(seconds[3]).median) + ")")
                   .c_str(),
               "figure, no goal");
    reportSpreadRow("a frame after a one-cell move vs a frame without one", roundRatios(scrolled[0], scrolled[1]),
                    "median <= 1.02x", 1.02, spreadOf(scrolled[0]).median, spreadOf(scrolled[1]).median);
    reportNote("the frame without a move vs itself: the noise",
               shownRatios(spreadOf(roundRatios(same[0], same[1]))).c_str(), "step, no goal");
}

}  // namespace

int main()
{
    if (!openBenchWindow("the view's frames, 4096x4096")) return 1;
    char pattern[] = "/tmp/bench-view-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, MapTiles, MapTiles)) return 1;
    std::string root = pattern;
    EditorScreen* editor = new EditorScreen(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->session.tiles || !editor->tileSets[0]) return 1;
    paintCells(*editor->session.tiles, MapTiles, MapTiles);
    scatterShapes(*editor->session.collision);
    // No mouse driver is installed, so the pointer is a plain global: put it over the map view.
    mouse_x = PanelWidth + 300;
    mouse_y = 300;
    BITMAP* backBuffer = create_bitmap(SCREEN_W, SCREEN_H);
    benchViewFrames(*editor, backBuffer);
    // ends without the editor's save on close: the bench's map is not wanted, and its folder goes first
    std::filesystem::remove_all(root);
    std::_Exit(0);
}
END_OF_MAIN()
