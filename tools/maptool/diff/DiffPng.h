// The picture of a diff: OLD and NEW side by side over the changed areas, with what changed outlined on both.
#pragma once
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tools/maptool/diff/DiffPictureLayout.h"

struct TileSet;

// The colours of the marks, as 0xRRGGBB: a changed cell's outline for each layer, B1 to F2, and the outline around
// a changed shape on each side (the shape itself keeps its kind's colour). None is a collision kind's colour or
// near one, nor near the map-view blue: B1 white, B2 olive, F1 azure, F2 purple, NEW's shapes pink (which shows on
// a pale sky where white would not), OLD's shapes black.
constexpr unsigned DiffLayerColours[TileLayerCount] = {0xFFFFFF, 0x808000, 0x0080FF, 0x800080};
constexpr unsigned DiffAddedColour = 0xFF80C0;
constexpr unsigned DiffRemovedColour = 0x000000;
// The frame around the panels and, inside a panel, the cells that lie outside that side's map.
constexpr unsigned DiffFrameColour = 0x303030;
constexpr unsigned DiffOutsideColour = 0x707070;

// One side of the diff as the picture sees it: its map's size in cells and its shapes (null: none drawn).
struct DiffPictureSide {
    int mapWidth;
    int mapHeight;
    const CollisionMap* collision;
};

// Writes the picture of layout as an RGB PNG at path: for each panel, OLD drawn as render draws it on the map-view
// blue beside NEW, each changed cell outlined on both in its layer's colour (DiffLayerColours; one pixel further in
// for each later layer, so that all show), each changed shape outlined on the sides where it lives (OLD black,
// NEW pink) and drawn in its kind's colour, so that a removed shape shows on OLD only; shapes are compared only
// when both sides have them. windows holds two maps per panel, OLD's then NEW's, cut as cutPanelWindow cuts them.
// Equal maps (no panel) give the caption alone. False, with a one-line reason, when a window is missing or the
// file cannot be written whole.
bool writeDiffPicture(const DiffPictureLayout& layout, const std::vector<TileMap*>& windows,
                      const DiffPictureSide sides[2], TileSet* const* sets, const std::string& path,
                      std::string& reason);

// writeDiffPicture of two maps in memory, at the layout of their diffPanels, which layout receives.
bool writeDiffPng(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                  const CollisionMap* newCollision, TileSet* const* sets, const std::string& path,
                  DiffPictureLayout& layout, std::string& reason);
