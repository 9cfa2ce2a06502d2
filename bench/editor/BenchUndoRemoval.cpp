// The undo of a shape's removal on a map of 1,000,000 shapes, against the removal itself, both through the map
// session as the editor's right click and Ctrl+Z reach it.
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/BenchShapes.h"
#include "editor/MapSession.h"
#include "tiles/TileMap.h"

namespace {

constexpr int Shapes = 1000000;
constexpr int Rounds = 21;

double secondsOf(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    // a session as an open would leave it, without a folder: its journal off, so that neither side writes
    MapSession session;
    MapConfig config;
    config.name = "Bench";
    config.width = 4096;
    config.height = 4096;
    session.tiles.reset(createTileMap(config));
    session.collision = std::make_unique<CollisionMap>(chainedShapesOverTheMap(Shapes));
    followMap(session.shapeIndex, *session.collision);
    std::vector<double> undos, removals;
    for (int round = 0; round < Rounds; ++round) {
        // a shape of each round, spread over the map; each removal is taken back before the next
        int shape = static_cast<int>((round * 47017LL) % Shapes);
        while (session.collision->shapes[shape].kind == Removed) ++shape;
        EditStep step;
        auto start = std::chrono::steady_clock::now();
        removeSessionShape(session, shape, step);
        removals.push_back(secondsOf(start));
        start = std::chrono::steady_clock::now();
        undoSessionStep(session, step);
        undos.push_back(secondsOf(start));
    }
    reportSpread("undo of a removal vs the removal, 1,000,000 shapes", spreadOf(undos, removals), 2.0);
    return 0;
}
