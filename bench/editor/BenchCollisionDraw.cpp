// Collision drawing follows the view, not the map: EditorScreen::draw of a 4096 x 4096 tile map holding 100,000
// shapes of which 500 lie in the view, against the same frame holding only those 500. It needs a real 800x600
// window (run it under Xvfb): the tile window follows the screen's size.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/editor/EditorBench.h"
#include "collision/CollisionDraw.h"
#include "collision/CollisionMap.h"
#include "editor/EditorScreen.h"
#include "tiles/TileMap.h"

namespace {

constexpr int MapTiles = 4096;
constexpr int MapPixels = MapTiles * 16;
constexpr int ShapeCount = 100000;
constexpr int ShapesInView = 500;
constexpr int Rounds = 15;
constexpr int FramesPerRound = 40;

// Appends a shape on points of its own; addSegment's duplicate search would make building 100,000 quadratic.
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

// The i-th shape in the map view: short segments of the four kinds and markers of both kinds.
void appendInView(CollisionMap& map, int i)
{
    int kind = Kinds[i % 8];
    int x = 8 + (i * 37) % (MapViewWidth - 48);
    int y = 8 + (i * 53 / 7) % (WindowHeight - 48);
    appendShape(map, kind, x, y, x + 10 + i % 29, y + 5 + i % 23);
}

// Short shapes anywhere on the map but in or near the view.
void appendOutOfView(CollisionMap& map, std::mt19937& random, int i)
{
    std::uniform_int_distribution<int> anywhere(0, MapPixels - 1);
    int x, y;
    do {
        x = anywhere(random), y = anywhere(random);
    } while (x < MapViewWidth + 64 && y < WindowHeight + 64);
    appendShape(map, Kinds[i % 8], x, y, x + 10 + i % 29, y + 5 + i % 23);
}

// The whole map, with one shape in view among every ShapeCount / ShapesInView, and the map of those alone.
void buildMaps(CollisionMap& full, CollisionMap& inView)
{
    std::mt19937 random(4096);
    int shown = 0;
    for (int i = 0; i < ShapeCount; ++i) {
        if (i % (ShapeCount / ShapesInView) == 0) {
            appendInView(full, shown);
            appendInView(inView, shown++);
        } else {
            appendOutOfView(full, random, i);
        }
    }
}

void printStep(const char* figure, const std::string& measured)
{
    reportNote(figure, measured.c_str(), "step, no goal");
}

void benchCollisionDraw(EditorScreen& editor, BITMAP* backBuffer)
{
    CollisionMap* full = editor.collisionMap;
    CollisionMap inView;
    buildMaps(*full, inView);

    std::vector<std::vector<double>> frames = roundMedians({[&] {
                                                                 editor.collisionMap = full;
                                                                 editor.draw(backBuffer);
                                                             },
                                                             [&] {
                                                                 editor.collisionMap = &inView;
                                                                 editor.draw(backBuffer);
                                                             }},
                                                            Rounds, FramesPerRound);
    editor.collisionMap = full;
    Spread frame = spreadOf(roundRatios(frames[0], frames[1]));
    reportRow("EditorScreen::draw, 100,000 shapes (500 in view) vs 500", shownRatios(frame).c_str(), "<= 1.2x",
              frame.median <= 1.2);
    printStep("step: medians, 100,000 shapes / 500 shapes",
              shown("%.3f", spreadOf(frames[0]).median * 1e3) + shown(" / %.3f ms", spreadOf(frames[1]).median * 1e3));

    // the collision drawing alone, into a view like the editor's
    BITMAP* mapView = create_sub_bitmap(backBuffer, PanelWidth, 0, MapViewWidth, WindowHeight);
    std::vector<std::vector<double>> draws = roundMedians(
        {[&] { drawCollisionMap(mapView, *full); }, [&] { drawCollisionMap(mapView, inView); }}, Rounds, FramesPerRound);
    printStep("step: drawCollisionMap alone, 100,000 vs 500", shownRatios(spreadOf(roundRatios(draws[0], draws[1]))));
    printStep("step: medians, drawCollisionMap 100,000 / 500",
              shown("%.3f", spreadOf(draws[0]).median * 1e3) + shown(" / %.3f ms", spreadOf(draws[1]).median * 1e3));
    const CollisionPicture picture{0, 0, MapViewWidth, WindowHeight};
    double unculled = bestSeconds(3, [&] { drawCollisionMapUnculled(mapView, *full, 0, 0, picture); });
    printStep("step: the 100,000 all handed to do_line", shown("%.1f ms", unculled * 1e3));
    destroy_bitmap(mapView);
}

}  // namespace

int main()
{
    if (!openBenchWindow("EditorScreen::draw, 100,000 shapes")) return 1;
    char pattern[] = "/tmp/bench-collision-draw-XXXXXX";
    if (!mkdtemp(pattern) || !writeEditorData(pattern, MapTiles, MapTiles)) return 1;
    std::string root = pattern;
    EditorScreen* editor = new EditorScreen(root + "/" + MapDirectory, root + "/" + TileSheetPath);
    if (!editor->tileMap || !editor->tileSets[0]) return 1;
    // only the tile window is ever drawn, so painting it gives the frame of a fully painted map
    paintCells(*editor->tileMap, (SCREEN_W >> 4) + 2, (SCREEN_H >> 4) + 2);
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
