// The overview: the whole map scaled into the map view, each cell in its tile's mean colour, shapes as thin lines.
#pragma once
#include <vector>

#include "editor/EditorLayout.h"
#include "editor/EditorView.h"
#include "tiles/TileCode.h"

struct BITMAP;
struct TileSet;
struct TileMap;
struct CollisionMap;
struct ShapeIndex;
struct MapRect;

// The size of the whole map's picture in window pixels: the largest that fits MapViewWidth x MapViewHeight with
// the map's proportions, at least 1 x 1. It lies at the map view's top-left corner.
struct OverviewSize {
    int width;
    int height;
};

// The overview of one editor. picture is null until first shown, else size's width x height at 32 bits, as the
// map and the shown flags were when it was last painted. shapeKinds, of the same size at 8 bits, holds kind + 1 of
// the last shape drawn over each pixel (0: none); while shapeKindsCurrent it shows every shape of the map as it is
// now, kept so by the editor's notes of its edits, so that an opening need not walk them all. meanColours[s] is
// empty until set s is first needed, then holds a 32-bit colour for each of its tiles, or -1 for a tile whose
// every pixel is masked.
struct Overview {
    bool shown = false;
    OverviewSize size = {1, 1};
    BITMAP* picture = nullptr;
    BITMAP* shapeKinds = nullptr;
    bool shapeKindsCurrent = false;
    std::vector<int> meanColours[TileSetTableSize];
};

// The picture's size for a map of width x height cells.
OverviewSize overviewSize(int width, int height);

// The map pixel that point (x, y) of the picture shows; points beyond the picture go on past the map's edge.
void overviewPointToMap(const OverviewSize& size, const TileMap& map, int x, int y, long long& mapX, long long& mapY);

// Paints the picture from the map: each cell in the mean colour of the top-most shown layer's tile there (the
// background where none is), and, when showCollision is set, every usable shape as a thin line in its kind's
// colour, later shapes over earlier ones. layerVisible holds the four tile layers' flags.
void paintOverview(Overview& overview, const TileMap& map, TileSet* const* tileSets, const CollisionMap& shapes,
                   const bool* layerVisible, bool showCollision, Rgb background);

// The shape at index was appended to shapes: drawn into the kinds kept for the next opening.
void noteShapeAdded(Overview& overview, const TileMap& map, const CollisionMap& shapes, int index);

// A shape was removed: the next opening draws the kinds from every shape again.
void noteShapeRemoved(Overview& overview);

// A shape within where (map pixels) was removed, given back or taken back: the kinds kept for the next opening are
// drawn again there from the shapes index finds near it, as drawing every shape would draw them.
void noteShapeChanged(Overview& overview, const TileMap& map, const CollisionMap& shapes, ShapeIndex& index,
                      const MapRect& where);

// Draws the picture into mapView, the background around it, and the view's rectangle over it.
void drawOverview(BITMAP* mapView, const Overview& overview, const TileMap& map, const EditorView& view,
                  int background);

// Frees the picture; the overview can be painted again.
void releaseOverview(Overview& overview);
