// The walk over a map directory's three files, each handed to its checker.
#include "tools/maptool/MapCheck.h"

#include "collision/CollisionFile.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/CollisionCheck.h"
#include "tools/maptool/TileCheck.h"

void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets)
{
    MapConfigProblem problem;
    TileMap* map = loadTileMapKeepingConfig(directory, problem);
    std::vector<unsigned char> bytes;
    std::string tileFile = directory + TileMapFileName;
    if (!map) {
        // without a size the tile file cannot be judged; the collision file still can
        report.problems.push_back({directory + MapConfigFileName, problem.record, problem.message,
                                   CheckSeverity::Error});
        ++report.errors;
    } else if (readWholeFile(tileFile, bytes)) {
        checkTileBytes(report, tileFile, *map, bytes.data(), bytes.size(), sets);
    }
    std::string collisionFile = directory + CollisionFileName;
    if (readWholeFile(collisionFile, bytes))
        checkCollisionBytes(report, collisionFile, bytes.data(), bytes.size(), map);
    destroyTileMap(map);
}
