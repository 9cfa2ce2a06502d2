// Writes the bundled demo: a 256x256 tile sheet drawn here and a small painted map with collision shapes.
// Usage: make_demo_data [ROOT] (default "data"): writes ROOT/Data/Tiles/Tile1.bmp and ROOT/Data/Maps/Map1/.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"
#include "tiles/TileCode.h"
#include "tiles/MapConfig.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

constexpr int SheetSide = 256;
constexpr int SheetColumns = SheetSide / TileSize;
constexpr int DemoWidth = 64;   // a power of two, as the map's rows are addressed by a shift
constexpr int DemoHeight = 64;

// Tile indices of the sheet, row by row. Index 0 is the eraser: code 0 is the empty cell, whatever it shows.
enum DemoTile {
    Eraser = 0, Grass, Dirt, Stone, Bricks, Planks, Water, WaterSurface, Sand, Cobble, Sky, Ice, Lava, Metal,
    Leaves, Snow,
    RedFlower = 16, YellowFlower, Fence, GrassTuft, Pebble, Mushroom, Ladder, Window, DoorTop, DoorBottom,
    Sign, Vine, Coin, Spikes, CloudLeft, CloudRight,
    RoofLeft = 32, RoofMiddle, RoofRight, Chimney, WoodLedge, StoneLedge, Torch, Barrel,
    TreeTopLeft = 48,  // a 3x3 block: rows 3 to 5, columns 0 to 2
    BoulderTopLeft = 51,  // a 2x2 block: rows 3 and 4, columns 3 and 4
    FirstNumbered = 96,   // from here on: plain tiles labelled with their index in hexadecimal
};

// The mask colour: foreground tiles are transparent where they hold it.
int maskColour() { return makecol(255, 0, 255); }

// A small deterministic generator, so the sheet comes out the same on every run.
unsigned nextNoise(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// colour with each channel moved by up to +-spread, clamped to 0..255.
int jitter(int r, int g, int b, int spread, unsigned& state)
{
    auto move = [&](int c) {
        int d = static_cast<int>(nextNoise(state) % (2 * spread + 1)) - spread;
        return c + d < 0 ? 0 : (c + d > 255 ? 255 : c + d);
    };
    int dr = move(r), dg = move(g), db = move(b);
    return makecol(dr, dg, db);
}

// Fills the tile's 16x16 cell with a speckled colour.
void speckle(BITMAP* tile, int r, int g, int b, int spread, unsigned seed)
{
    for (int y = 0; y < TileSize; ++y)
        for (int x = 0; x < TileSize; ++x) putpixel(tile, x, y, jitter(r, g, b, spread, seed));
}

void drawEraser(BITMAP* t)
{
    clear_to_color(t, makecol(40, 40, 40));
    line(t, 2, 2, 13, 13, makecol(220, 0, 0));
    line(t, 13, 2, 2, 13, makecol(220, 0, 0));
}

void drawGrass(BITMAP* t)
{
    speckle(t, 130, 84, 40, 18, 11);
    rectfill(t, 0, 0, 15, 4, makecol(60, 170, 40));
    for (int x = 0; x < TileSize; x += 3) vline(t, x, 5, 5 + x % 4, makecol(60, 170, 40));
}

void drawStone(BITMAP* t)
{
    speckle(t, 128, 128, 128, 16, 13);
    hline(t, 0, 7, 15, makecol(80, 80, 80));
    hline(t, 0, 15, 15, makecol(80, 80, 80));
    vline(t, 5, 0, 7, makecol(80, 80, 80));
    vline(t, 11, 8, 15, makecol(80, 80, 80));
}

void drawBricks(BITMAP* t)
{
    clear_to_color(t, makecol(200, 200, 190));
    for (int row = 0; row < 4; ++row) {
        int shift = (row % 2) * 4;
        for (int x = -shift; x < TileSize; x += 8)
            rectfill(t, x, row * 4, x + 6, row * 4 + 2, makecol(170, 60, 40 + row * 8));
    }
}

void drawPlanks(BITMAP* t)
{
    speckle(t, 170, 120, 60, 10, 17);
    for (int y = 3; y < TileSize; y += 4) hline(t, 0, y, 15, makecol(100, 60, 20));
    putpixel(t, 3, 1, makecol(60, 40, 20));
    putpixel(t, 12, 9, makecol(60, 40, 20));
}

void drawWater(BITMAP* t, bool surface)
{
    speckle(t, 30, 90, 200, 12, 19);
    for (int y = 2; y < TileSize; y += 5) hline(t, (y * 3) % 8, y, (y * 3) % 8 + 5, makecol(120, 170, 240));
    if (!surface) return;
    rectfill(t, 0, 0, 15, 3, maskColour());
    for (int x = 0; x < TileSize; ++x) putpixel(t, x, 4 - (x / 2) % 2, makecol(200, 230, 255));
}

void drawSky(BITMAP* t)
{
    clear_to_color(t, makecol(150, 200, 250));
}

void drawMetal(BITMAP* t)
{
    clear_to_color(t, makecol(150, 160, 170));
    rect(t, 0, 0, 15, 15, makecol(90, 100, 110));
    for (int c : {3, 12}) {
        putpixel(t, c, 3, makecol(60, 60, 70));
        putpixel(t, c, 12, makecol(60, 60, 70));
    }
}

// The solid ground and background tiles of row 0.
void drawGroundTiles(BITMAP* sheet, BITMAP* (*cell)(BITMAP*, int))
{
    drawEraser(cell(sheet, Eraser));
    drawGrass(cell(sheet, Grass));
    speckle(cell(sheet, Dirt), 130, 84, 40, 18, 23);
    drawStone(cell(sheet, Stone));
    drawBricks(cell(sheet, Bricks));
    drawPlanks(cell(sheet, Planks));
    drawWater(cell(sheet, Water), false);
    drawWater(cell(sheet, WaterSurface), true);
    speckle(cell(sheet, Sand), 230, 210, 140, 14, 29);
    speckle(cell(sheet, Cobble), 80, 80, 90, 24, 31);
    drawSky(cell(sheet, Sky));
    speckle(cell(sheet, Ice), 190, 230, 250, 8, 37);
    speckle(cell(sheet, Lava), 230, 80, 20, 30, 41);
    drawMetal(cell(sheet, Metal));
    speckle(cell(sheet, Leaves), 30, 110, 30, 20, 43);
    speckle(cell(sheet, Snow), 245, 245, 250, 6, 47);
}

void drawFlower(BITMAP* t, int petal)
{
    vline(t, 8, 7, 15, makecol(40, 140, 30));
    hline(t, 5, 12, 8, makecol(40, 140, 30));
    circlefill(t, 8, 5, 3, petal);
    putpixel(t, 8, 5, makecol(250, 230, 60));
}

void drawFence(BITMAP* t)
{
    int wood = makecol(190, 150, 90);
    rectfill(t, 2, 3, 4, 15, wood);
    rectfill(t, 11, 3, 13, 15, wood);
    rectfill(t, 0, 6, 15, 7, wood);
    rectfill(t, 0, 11, 15, 12, wood);
}

void drawLadder(BITMAP* t)
{
    int wood = makecol(160, 110, 50);
    vline(t, 3, 0, 15, wood);
    vline(t, 12, 0, 15, wood);
    for (int y = 2; y < TileSize; y += 4) hline(t, 3, y, 12, wood);
}

void drawWindow(BITMAP* t)
{
    rectfill(t, 2, 2, 13, 13, makecol(110, 70, 30));
    rectfill(t, 4, 4, 11, 11, makecol(170, 220, 250));
    vline(t, 7, 4, 11, makecol(110, 70, 30));
    hline(t, 4, 7, 11, makecol(110, 70, 30));
}

void drawDoor(BITMAP* t, bool top)
{
    rectfill(t, 2, top ? 2 : 0, 13, 15, makecol(120, 70, 30));
    vline(t, 7, top ? 2 : 0, 15, makecol(80, 45, 20));
    if (!top) circlefill(t, 11, 6, 1, makecol(230, 200, 60));
}

void drawCloud(BITMAP* t, int side)
{
    int white = makecol(250, 250, 255);
    circlefill(t, 8 + side * 4, 9, 6, white);
    circlefill(t, 8 - side * 3, 11, 4, white);
}

// Foreground pieces of row 1: mask colour around them, so what lies underneath shows.
void drawForegroundTiles(BITMAP* sheet, BITMAP* (*cell)(BITMAP*, int))
{
    drawFlower(cell(sheet, RedFlower), makecol(220, 30, 40));
    drawFlower(cell(sheet, YellowFlower), makecol(250, 210, 30));
    drawFence(cell(sheet, Fence));
    for (int x = 1; x < TileSize; x += 3) line(cell(sheet, GrassTuft), x, 15, x + 1, 9 + x % 3, makecol(70, 180, 40));
    circlefill(cell(sheet, Pebble), 8, 12, 3, makecol(140, 140, 150));
    rectfill(cell(sheet, Mushroom), 7, 9, 9, 15, makecol(240, 230, 210));
    circlefill(cell(sheet, Mushroom), 8, 8, 5, makecol(210, 40, 30));
    drawLadder(cell(sheet, Ladder));
    drawWindow(cell(sheet, Window));
    drawDoor(cell(sheet, DoorTop), true);
    drawDoor(cell(sheet, DoorBottom), false);
    rectfill(cell(sheet, Sign), 1, 2, 14, 8, makecol(190, 150, 90));
    vline(cell(sheet, Sign), 8, 9, 15, makecol(120, 80, 40));
    for (int y = 0; y < TileSize; ++y) putpixel(cell(sheet, Vine), 7 + (y / 3) % 2, y, makecol(40, 150, 50));
    circlefill(cell(sheet, Coin), 8, 8, 4, makecol(250, 210, 40));
    for (int x = 0; x < TileSize; x += 4) triangle(cell(sheet, Spikes), x, 15, x + 3, 15, x + 1, 6, makecol(200, 200, 210));
    drawCloud(cell(sheet, CloudLeft), 1);
    drawCloud(cell(sheet, CloudRight), -1);
}

void drawRoof(BITMAP* t, int slope)
{
    int tiles = makecol(160, 40, 40);
    if (slope == 0) rectfill(t, 0, 0, 15, 15, tiles);
    if (slope < 0) triangle(t, 0, 15, 15, 0, 15, 15, tiles);
    if (slope > 0) triangle(t, 0, 0, 15, 15, 0, 15, tiles);
    for (int y = 3; y < TileSize; y += 4) hline(t, 0, y, 15, makecol(120, 30, 30));
    if (slope < 0) triangle(t, 0, 0, 15, 0, 0, 14, maskColour());
    if (slope > 0) triangle(t, 0, 0, 15, 0, 15, 14, maskColour());
}

void drawLedge(BITMAP* t, int r, int g, int b)
{
    rectfill(t, 0, 0, 15, 5, makecol(r, g, b));
    hline(t, 0, 5, 15, makecol(r / 2, g / 2, b / 2));
}

// House parts, ledges and props of row 2.
void drawHouseTiles(BITMAP* sheet, BITMAP* (*cell)(BITMAP*, int))
{
    drawRoof(cell(sheet, RoofLeft), -1);
    drawRoof(cell(sheet, RoofMiddle), 0);
    drawRoof(cell(sheet, RoofRight), 1);
    rectfill(cell(sheet, Chimney), 4, 2, 11, 15, makecol(150, 70, 50));
    drawLedge(cell(sheet, WoodLedge), 170, 120, 60);
    drawLedge(cell(sheet, StoneLedge), 140, 140, 140);
    vline(cell(sheet, Torch), 8, 7, 15, makecol(110, 70, 30));
    circlefill(cell(sheet, Torch), 8, 5, 2, makecol(250, 160, 20));
    ellipsefill(cell(sheet, Barrel), 8, 9, 5, 6, makecol(150, 95, 40));
    hline(cell(sheet, Barrel), 4, 6, 12, makecol(70, 70, 70));
    hline(cell(sheet, Barrel), 4, 12, 12, makecol(70, 70, 70));
}

// A 3x3 tree and a 2x2 boulder, each drawn across several cells so that a brush block stamps them whole.
void drawBlocks(BITMAP* sheet)
{
    int treeX = (TreeTopLeft % SheetColumns) * TileSize, treeY = (TreeTopLeft / SheetColumns) * TileSize;
    rectfill(sheet, treeX + 20, treeY + 28, treeX + 27, treeY + 47, makecol(110, 70, 30));
    circlefill(sheet, treeX + 24, treeY + 17, 16, makecol(40, 130, 40));
    circlefill(sheet, treeX + 17, treeY + 12, 6, makecol(70, 170, 60));
    int rockX = (BoulderTopLeft % SheetColumns) * TileSize, rockY = (BoulderTopLeft / SheetColumns) * TileSize;
    ellipsefill(sheet, rockX + 16, rockY + 19, 15, 12, makecol(120, 120, 125));
    ellipsefill(sheet, rockX + 12, rockY + 14, 6, 4, makecol(165, 165, 170));
}

// Plain framed tiles of shifting hue, each labelled with its index in hexadecimal.
void drawNumberedTiles(BITMAP* sheet, BITMAP* (*cell)(BITMAP*, int))
{
    for (int index = FirstNumbered; index < SheetColumns * SheetColumns; ++index) {
        BITMAP* t = cell(sheet, index);
        int step = index - FirstNumbered;
        int r = 60 + (step * 37) % 150, g = 60 + (step * 71) % 150, b = 60 + (step * 113) % 150;
        clear_to_color(t, makecol(r, g, b));
        rect(t, 0, 0, 15, 15, makecol(r / 2, g / 2, b / 2));
        char label[3];
        std::snprintf(label, sizeof label, "%02X", index);
        textout_ex(t, font, label, 0, 4, makecol(255, 255, 255), -1);
    }
}

// The 16x16 cell of tile index in the sheet, as a sub-bitmap that the caller leaks on purpose (a one-shot tool).
BITMAP* sheetCell(BITMAP* sheet, int index)
{
    return create_sub_bitmap(sheet, (index % SheetColumns) * TileSize, (index / SheetColumns) * TileSize, TileSize,
                             TileSize);
}

// The whole sheet: mask colour where no tile draws anything.
BITMAP* drawSheet()
{
    BITMAP* sheet = create_bitmap(SheetSide, SheetSide);
    clear_to_color(sheet, maskColour());
    drawGroundTiles(sheet, sheetCell);
    drawForegroundTiles(sheet, sheetCell);
    drawHouseTiles(sheet, sheetCell);
    drawBlocks(sheet);
    drawNumberedTiles(sheet, sheetCell);
    return sheet;
}

// Fills the cells [x0, x1] x [y0, y1] of layer with one tile.
void fill(TileMap& map, TileSet* const* sets, int layer, int tile, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) stampTileBlock(map, sets, tile, 1, 1, x, y, layer);
}

// Sky, ground with a pond, and the stone under them, all inside the 34 x 37 cells the editor shows.
void paintLandscape(TileMap& map, TileSet* const* sets)
{
    fill(map, sets, 0, Sky, 0, 0, 33, 28);
    fill(map, sets, 0, Grass, 0, 29, 33, 29);
    fill(map, sets, 0, Dirt, 0, 30, 33, 33);
    fill(map, sets, 0, Stone, 0, 34, 33, 37);
    fill(map, sets, 0, Sky, 18, 29, 24, 29);
    fill(map, sets, 1, WaterSurface, 18, 29, 24, 29);
    fill(map, sets, 0, Water, 18, 30, 24, 33);
    fill(map, sets, 0, Sand, 18, 34, 24, 34);
}

// A brick house with a roof, windows and a door, and ledges to stand on.
void paintBuildings(TileMap& map, TileSet* const* sets)
{
    fill(map, sets, 1, Bricks, 26, 24, 30, 28);
    stampTileBlock(map, sets, RoofLeft, 1, 1, 26, 23, 1);
    fill(map, sets, 1, RoofMiddle, 27, 23, 29, 23);
    stampTileBlock(map, sets, RoofRight, 1, 1, 30, 23, 1);
    stampTileBlock(map, sets, Chimney, 1, 1, 29, 22, 1);
    stampTileBlock(map, sets, Window, 1, 1, 27, 25, 2);
    stampTileBlock(map, sets, Window, 1, 1, 29, 25, 2);
    stampTileBlock(map, sets, DoorTop, 1, 2, 28, 27, 2);
    fill(map, sets, 1, StoneLedge, 3, 24, 8, 24);
    fill(map, sets, 1, WoodLedge, 10, 19, 15, 19);
    fill(map, sets, 1, WoodLedge, 19, 25, 23, 25);
    fill(map, sets, 2, Ladder, 8, 25, 8, 28);
    fill(map, sets, 1, StoneLedge, 21, 12, 27, 12);
    fill(map, sets, 1, Metal, 27, 13, 27, 14);
}

// Plants, props and clouds on the foreground layers, over what lies beneath.
void paintForeground(TileMap& map, TileSet* const* sets)
{
    stampTileBlock(map, sets, TreeTopLeft, 3, 3, 1, 26, 2);
    stampTileBlock(map, sets, BoulderTopLeft, 2, 2, 14, 27, 2);
    for (int x : {5, 11, 17}) stampTileBlock(map, sets, RedFlower, 1, 1, x, 28, 2);
    for (int x : {6, 12, 25}) stampTileBlock(map, sets, YellowFlower, 1, 1, x, 28, 2);
    fill(map, sets, 2, Fence, 31, 28, 33, 28);
    stampTileBlock(map, sets, Mushroom, 1, 1, 10, 28, 2);
    stampTileBlock(map, sets, Sign, 1, 1, 4, 23, 2);
    stampTileBlock(map, sets, Torch, 1, 1, 25, 27, 2);
    for (int x : {11, 13}) stampTileBlock(map, sets, Coin, 1, 1, x, 18, 2);
    stampTileBlock(map, sets, Barrel, 1, 1, 22, 11, 2);
    stampTileBlock(map, sets, Torch, 1, 1, 24, 11, 2);
    fill(map, sets, 2, Spikes, 25, 11, 26, 11);
    for (int x : {4, 7}) stampTileBlock(map, sets, Vine, 1, 2, x, 25, 3);
    stampTileBlock(map, sets, CloudLeft, 2, 1, 5, 4, 3);
    stampTileBlock(map, sets, CloudLeft, 2, 1, 21, 7, 3);
    stampTileBlock(map, sets, CloudLeft, 2, 1, 12, 10, 3);
    for (int x : {0, 9, 16, 32}) stampTileBlock(map, sets, GrassTuft, 1, 1, x, 29, 3);
}

// Floors (Cl, facing up when drawn left to right), ledges (Pl), the house door (Dr), water and spikes (Kl), and
// the two markers.
void addDemoCollision(CollisionMap& map)
{
    addSegment(map, Cl, 0, 464, 288, 464);
    addSegment(map, Cl, 288, 464, 288, 544);   // pond banks face into the water
    addSegment(map, Cl, 288, 544, 400, 544);
    addSegment(map, Cl, 400, 544, 400, 464);
    addSegment(map, Cl, 400, 464, 544, 464);
    addSegment(map, Pl, 48, 384, 144, 384);
    addSegment(map, Pl, 160, 304, 256, 304);
    addSegment(map, Pl, 304, 400, 384, 400);
    addSegment(map, Cl, 336, 192, 448, 192);
    addSegment(map, Kl, 400, 184, 432, 184);   // the spikes
    addSegment(map, Dr, 456, 432, 456, 464);
    addSegment(map, Kl, 288, 472, 400, 472);
    addMarker(map, LG, 24, 448);
    addMarker(map, RG, 520, 448);
}

bool writeText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// Writes Map.cfg, TileMap.mpt and ColMap.mpc into directory (ending in '/'); false when a file failed.
bool writeDemoMap(const std::string& directory, TileSet* const* sets)
{
    MapConfig config{"Demo", DemoWidth, DemoHeight};
    TileMap* map = createTileMap(config);
    if (!map) return false;
    paintLandscape(*map, sets);
    paintBuildings(*map, sets);
    paintForeground(*map, sets);
    CollisionMap collision;
    addDemoCollision(collision);
    bool written = writeText(directory + MapConfigFileName, mapConfigText(config)) &&
                   saveTileMap(directory, *map) && saveCollisionMap(directory, collision);
    destroyTileMap(map);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = argc > 1 ? argv[1] : "data";
    std::string tiles = root + "/" + TileSheetDirectory, maps = root + "/" + EditorMapDirectory;
    std::error_code error;
    std::filesystem::create_directories(tiles, error);
    std::filesystem::create_directories(maps, error);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(24);
    BITMAP* sheet = drawSheet();
    PALETTE unusedPalette = {};
    if (save_bitmap((tiles + TileSheetFileName).c_str(), sheet, unusedPalette) != 0) {
        std::fprintf(stderr, "make_demo_data: couldn't write %s%s\n", tiles.c_str(), TileSheetFileName);
        return 1;
    }
    TileSet* sets[TileSetTableSize] = {createTileSet(sheet)};
    if (!writeDemoMap(maps, sets)) {
        std::fprintf(stderr, "make_demo_data: couldn't write the map in %s\n", maps.c_str());
        return 1;
    }
    std::printf("make_demo_data: wrote %s%s and the map in %s\n", tiles.c_str(), TileSheetFileName, maps.c_str());
    return 0;
}
