// A map folder's Map.cfg, TileMap.mpt and ColMap.mpc made another size together, by an anchor, under the
// folder's lock, and the report of what it did.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapMove.h"
#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"
#include "tools/maptool/resize/ResizeAnchor.h"

// What a resize is asked for: the new size in cells, the anchor, whether the shapes outside go, and how many of
// them the report lists at most.
struct ResizeRequest {
    int width = 0;
    int height = 0;
    ResizeAnchor anchor = ResizeAnchor::TopLeft;
    bool dropOutside = false;
    long long limit = 20;
};

// A shape that reaches outside the new map, where it stands once moved. Invariant: b is a's copy for a marker.
struct OutsideShape {
    int index;
    int kind;
    CollisionPoint a;
    CollisionPoint b;
};

// Invariant: status is Unusable exactly when refusal is set, and then no file of the folder was replaced unless
// refusal says which wait to be put in place; old, shift, cut and the outside shapes are set only when Done.
// outside lists at most the request's limit of the outsideCount shapes, in increasing index.
struct ResizeReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    // what finishing a save that was cut short did before the resize read the folder
    std::vector<CheckProblem> notes;
    MapConfig old;
    CellShift shift{0, 0};
    CutCells cut[TileLayerCount];
    std::size_t outsideCount = 0;
    std::vector<OutsideShape> outside;
    // the shapes outside were removed (--drop-outside) rather than kept
    bool dropped = false;
};

// Resizes the map folder directory (ending with a separator) as request asks, holding its lock until the files
// are replaced: a cut-short save is finished first, a damaged map file is refused rather than written back in
// part, and the three new files are all on the disk before the first is put in place.
ResizeReport resizeMapFolder(const std::string& directory, const ResizeRequest& request);
