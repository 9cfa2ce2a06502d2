// Drawing the diff picture: each panel's two sides drawn in strips at full size and averaged down to the
// picture's scale (past 1:16, a cell's colour per pixel), then the marks drawn crisp at that scale, and the whole
// picture deflated into one PNG.
#include "tools/maptool/diff/DiffPng.h"

#include <allegro.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "collision/CollisionDraw.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"
#include "tools/maptool/diff/DiffPanels.h"
#include "tools/maptool/diff/MapDiff.h"
#include "tools/maptool/render/MapRender.h"
#include "tools/maptool/render/PngStream.h"

namespace {

// The pixels of one full-size strip: about 4 MiB.
constexpr long long StripPixels = 1 << 20;
// How far a shape's outline reaches past its line, at the picture's scale.
constexpr int OutlineReach = 3;

using BitmapHolder = std::unique_ptr<BITMAP, void (*)(BITMAP*)>;

int colourOf(unsigned rgb)
{
    return makecol32(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

long long panelPixels(int first, int last) { return (static_cast<long long>(last) - first + 1) * TileSize; }

// One side of one panel: its cells (see cutPanelWindow), its map's size, its shapes (null: none).
struct DiffSide {
    const TileMap* window;
    int mapWidth;
    int mapHeight;
    const CollisionMap* collision;
    const CollisionMap* changed;
    bool isOld;
};

// The usable shapes that can touch the pixels of cells, with their own copies of their points.
CollisionMap shapesNear(const CollisionMap& map, const CellRegion& cells)
{
    const long long reach = CollisionFlagSize + CollisionBrushReach;
    long long left = cells.left * 16LL - reach, top = cells.top * 16LL - reach;
    long long right = (cells.right + 1) * 16LL + reach, bottom = (cells.bottom + 1) * 16LL + reach;
    CollisionMap near;
    for (const CollisionShape& shape : map.shapes) {
        if (!isUsableShape(map, shape)) continue;
        CollisionPoint a = map.points[shape.pointA];
        CollisionPoint b = isMarkerKind(shape.kind) ? a : map.points[shape.pointB];
        if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right || std::max(a.y, b.y) < top ||
            std::min(a.y, b.y) > bottom)
            continue;
        CollisionShape copy = shape;
        copy.pointA = static_cast<std::int32_t>(near.points.size());
        near.points.push_back(a);
        copy.pointB = isMarkerKind(shape.kind) ? 0 : static_cast<std::int32_t>(near.points.size());
        if (!isMarkerKind(shape.kind)) near.points.push_back(b);
        near.shapes.push_back(copy);
    }
    return near;
}

// The mean colour of the scale x scale pixels of strip from (x0, y0), as far as they lie within rows and columns.
std::uint32_t averagePixel(BITMAP* strip, int x0, int y0, int scale, int rows, int columns, std::uint32_t background)
{
    // the common case, full size: the pixel itself
    if (scale == 1) {
        std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(strip->line[y0])[x0];
        return pixel == EmptyPixel ? background : pixel;
    }
    long long red = 0, green = 0, blue = 0, count = 0;
    for (int y = y0; y < y0 + scale && y < rows; ++y) {
        const std::uint32_t* line = reinterpret_cast<const std::uint32_t*>(strip->line[y]);
        for (int x = x0; x < x0 + scale && x < columns; ++x) {
            int pixel = static_cast<int>(line[x] == EmptyPixel ? background : line[x]);
            red += getr32(pixel);
            green += getg32(pixel);
            blue += getb32(pixel);
            ++count;
        }
    }
    return static_cast<std::uint32_t>(makecol32(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count)));
}

// Draws side's cells of place at full size strip by strip into picture at (x, place.y), averaged down by scale.
void drawSideImage(BITMAP* picture, const DiffSide& side, const DiffPanelPlace& place, int x, int scale,
                   TileSet* const* sets)
{
    const int originX = place.cells.left * TileSize, originY = place.cells.top * TileSize;
    const int fullWidth = static_cast<int>(panelPixels(place.cells.left, place.cells.right));
    const int fullHeight = static_cast<int>(panelPixels(place.cells.top, place.cells.bottom));
    // whole rows of scaled pixels, about StripPixels of them, and no more than the panel needs
    const int stripRows = static_cast<int>(std::min<long long>(
        1LL * scale * std::max<long long>(1, StripPixels / (1LL * fullWidth * scale)),
        (fullHeight + scale - 1) / scale * 1LL * scale));
    BitmapHolder strip(create_bitmap_ex(32, fullWidth, stripRows), destroy_bitmap);
    if (!strip) return;
    CollisionMap near = side.collision ? shapesNear(*side.collision, place.cells) : CollisionMap{};
    const CollisionPicture whole{0, 0, side.mapWidth * TileSize, side.mapHeight * TileSize};
    const bool allLayers[TileLayerCount] = {true, true, true, true};
    const std::uint32_t background = static_cast<std::uint32_t>(colourOf(RenderOptions{}.background));
    for (int top = 0; top < fullHeight; top += stripRows) {
        int rows = std::min(stripRows, fullHeight - top);
        clear_to_color(strip.get(), static_cast<int>(EmptyPixel));
        drawTileLayersCovering(strip.get(), *side.window, sets, 0, top, allLayers);
        drawCollisionMap(strip.get(), near, originX, originY + top, whole);
        for (int y = 0; y < rows; y += scale) {
            std::uint32_t* line = reinterpret_cast<std::uint32_t*>(picture->line[place.y + (top + y) / scale]);
            for (int column = 0; column < fullWidth; column += scale)
                line[x + column / scale] = averagePixel(strip.get(), column, y, scale, rows, fullWidth, background);
        }
    }
}

// The mean colour of the tile that code names, or EmptyPixel when it draws nothing; kept in colours by code.
std::uint32_t tileColour(int code, TileSet* const* sets, std::map<int, std::uint32_t>& colours)
{
    auto known = colours.find(code);
    if (known != colours.end()) return known->second;
    BitmapHolder tile(create_bitmap_ex(32, TileSize, TileSize), destroy_bitmap);
    std::uint32_t colour = EmptyPixel;
    if (tile) {
        clear_to_color(tile.get(), static_cast<int>(EmptyPixel));
        drawTile(tile.get(), sets, code, 0, 0);
        long long red = 0, green = 0, blue = 0, count = 0;
        for (int y = 0; y < TileSize; ++y) {
            const std::uint32_t* line = reinterpret_cast<const std::uint32_t*>(tile->line[y]);
            for (int x = 0; x < TileSize; ++x) {
                if (line[x] == EmptyPixel) continue;
                red += getr32(static_cast<int>(line[x]));
                green += getg32(static_cast<int>(line[x]));
                blue += getb32(static_cast<int>(line[x]));
                ++count;
            }
        }
        if (count)
            colour = static_cast<std::uint32_t>(makecol32(static_cast<int>(red / count), static_cast<int>(green / count),
                                                          static_cast<int>(blue / count)));
    }
    return colours[code] = colour;
}

// Past a scale of TileSize a pixel stands for several cells, too many to draw at full size: each pixel takes the
// mean colour of the top-most tile of the cell at its top-left corner, and the shapes are drawn at the small scale.
void drawSideByCells(BITMAP* picture, const DiffSide& side, const DiffPanelPlace& place, int x, int scale,
                     TileSet* const* sets)
{
    const int cellsPerPixel = scale / TileSize;
    const std::uint32_t background = static_cast<std::uint32_t>(colourOf(RenderOptions{}.background));
    std::map<int, std::uint32_t> colours;
    for (int row = 0; row < place.height; ++row) {
        std::uint32_t* line = reinterpret_cast<std::uint32_t*>(picture->line[place.y + row]);
        for (int column = 0; column < place.width; ++column) {
            std::uint32_t colour = EmptyPixel;
            int cellX = column * cellsPerPixel, cellY = row * cellsPerPixel;
            for (int layer = TileLayerCount - 1; layer >= 0 && colour == EmptyPixel; --layer) {
                int code = side.window->layers[layer][tileCellIndex(*side.window, cellX, cellY)];
                if (code != 0) colour = tileColour(code, sets, colours);
            }
            line[x + column] = colour == EmptyPixel ? background : colour;
        }
    }
    if (!side.collision) return;
    CollisionMap near = shapesNear(*side.collision, place.cells);
    for (CollisionPoint& point : near.points) {
        point.x = x + static_cast<int>((point.x - place.cells.left * 16LL) / scale);
        point.y = place.y + static_cast<int>((point.y - place.cells.top * 16LL) / scale);
    }
    set_clip_rect(picture, x, place.y, x + place.width - 1, place.y + place.height - 1);
    drawCollisionMap(picture, near);
    set_clip_rect(picture, 0, 0, picture->w - 1, picture->h - 1);
}

// The picture's pixel rectangle of cells (x0, y0)-(x1, y1) of place's image at picture x, bounds included.
void cellRectangle(const DiffPanelPlace& place, int x, int scale, int x0, int y0, int x1, int y1, int box[4])
{
    box[0] = x + (x0 - place.cells.left) * TileSize / scale;
    box[1] = place.y + (y0 - place.cells.top) * TileSize / scale;
    box[2] = x + ((x1 - place.cells.left + 1) * TileSize + scale - 1) / scale - 1;
    box[3] = place.y + ((y1 - place.cells.top + 1) * TileSize + scale - 1) / scale - 1;
}

// Greys out the cells of place that lie outside side's map.
void shadeOutside(BITMAP* picture, const DiffSide& side, const DiffPanelPlace& place, int x, int scale)
{
    int box[4];
    int colour = colourOf(DiffOutsideColour);
    if (place.cells.right >= side.mapWidth) {
        int first = std::max(place.cells.left, side.mapWidth);
        cellRectangle(place, x, scale, first, place.cells.top, place.cells.right, place.cells.bottom, box);
        rectfill(picture, box[0], box[1], box[2], box[3], colour);
    }
    if (place.cells.bottom >= side.mapHeight) {
        int first = std::max(place.cells.top, side.mapHeight);
        cellRectangle(place, x, scale, place.cells.left, first, place.cells.right, place.cells.bottom, box);
        rectfill(picture, box[0], box[1], box[2], box[3], colour);
    }
}

// Cell (x, y) of the panel, counted from its top-left cell, in window.
int cellAt(const TileMap& window, int layer, int x, int y) { return window.layers[layer][tileCellIndex(window, x, y)]; }

// Outlines the changed cells of place at x: inset a pixel per layer while a cell is 8 pixels or more, a filled
// cell once it is smaller than 3.
void outlineChangedCells(BITMAP* picture, const DiffPanelPlace& place, int x, int scale, const TileMap& oldWindow,
                         const TileMap& newWindow)
{
    const int cellPixels = TileSize / std::min(scale, TileSize);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        int colour = colourOf(DiffLayerColours[layer]);
        int inset = cellPixels >= 8 ? layer : 0;
        for (int y = place.cells.top; y <= place.cells.bottom; ++y) {
            for (int cell = place.cells.left; cell <= place.cells.right; ++cell) {
                int column = cell - place.cells.left, row = y - place.cells.top;
                if (cellAt(oldWindow, layer, column, row) == cellAt(newWindow, layer, column, row)) continue;
                int box[4];
                cellRectangle(place, x, scale, cell, y, cell, y, box);
                if (cellPixels < 3)
                    rectfill(picture, box[0], box[1], box[2], box[3], colour);
                else
                    rect(picture, box[0] + inset, box[1] + inset, box[2] - inset, box[3] - inset, colour);
            }
        }
    }
}

// The shapes of one side that differ from the other side's, each with its own copies of its points.
CollisionMap changedShapes(bool isOld, const CollisionMap& oldMap, const CollisionMap& newMap)
{
    const CollisionMap& own = isOld ? oldMap : newMap;
    CollisionMap changed;
    std::size_t shapes = std::max(oldMap.shapes.size(), newMap.shapes.size());
    for (std::size_t i = 0; i < shapes; ++i) {
        RecordChange change;
        if (!shapeChange(oldMap, newMap, i, change) || i >= own.shapes.size() || !isUsableShape(own, own.shapes[i]))
            continue;
        CollisionShape shape = own.shapes[i];
        shape.pointA = static_cast<std::int32_t>(changed.points.size());
        changed.points.push_back(own.points[own.shapes[i].pointA]);
        if (!isMarkerKind(shape.kind)) {
            shape.pointB = static_cast<std::int32_t>(changed.points.size());
            changed.points.push_back(own.points[own.shapes[i].pointB]);
        }
        changed.shapes.push_back(shape);
    }
    return changed;
}

// The changed shapes of one side (see changedShapes) that can touch place, moved and scaled into the picture's pixels.
CollisionMap changedShapesOn(const CollisionMap& changed, const DiffPanelPlace& place, int x, int scale)
{
    CollisionMap near = shapesNear(changed, place.cells);
    for (CollisionPoint& point : near.points) {
        point.x = x + static_cast<int>((point.x - place.cells.left * 16LL) / scale);
        point.y = place.y + static_cast<int>((point.y - place.cells.top * 16LL) / scale);
    }
    return near;
}

// Outlines each changed shape in the side's colour, then draws it over its outline in its kind's colour.
void outlineChangedShapes(BITMAP* picture, const CollisionMap& shapes, bool isOld)
{
    int colour = colourOf(isOld ? DiffRemovedColour : DiffAddedColour);
    for (const CollisionShape& shape : shapes.shapes) {
        CollisionPoint a = shapes.points[shape.pointA];
        if (isMarkerKind(shape.kind)) {
            for (int radius = 6; radius <= 7; ++radius) circle(picture, a.x, a.y, radius, colour);
            continue;
        }
        CollisionPoint b = shapes.points[shape.pointB];
        for (int dx = -OutlineReach; dx <= OutlineReach; ++dx) {
            for (int dy = -OutlineReach; dy <= OutlineReach; ++dy) line(picture, a.x + dx, a.y + dy, b.x + dx, b.y + dy, colour);
        }
    }
    drawCollisionMap(picture, shapes);
}

void drawCaption(BITMAP* picture, const char* text, int x, int y)
{
    textout_ex(picture, font, text, x, y + 2, colourOf(0xFFFFFF), -1);
}

void drawPanel(BITMAP* picture, const DiffPictureLayout& layout, const DiffPanelPlace& place, const DiffSide sides[2],
               TileSet* const* sets)
{
    std::string caption = "cells (" + std::to_string(place.cells.left) + ", " + std::to_string(place.cells.top) +
                          ")-(" + std::to_string(place.cells.right) + ", " + std::to_string(place.cells.bottom) + ")";
    drawCaption(picture, caption.c_str(), place.oldX, place.y - DiffCaptionRow);
    for (int s = 0; s < 2; ++s) {
        int x = sides[s].isOld ? place.oldX : place.newX;
        if (layout.scale > TileSize)
            drawSideByCells(picture, sides[s], place, x, layout.scale, sets);
        else
            drawSideImage(picture, sides[s], place, x, layout.scale, sets);
        set_clip_rect(picture, x, place.y, x + place.width - 1, place.y + place.height - 1);
        shadeOutside(picture, sides[s], place, x, layout.scale);
        outlineChangedCells(picture, place, x, layout.scale, *sides[0].window, *sides[1].window);
        if (sides[s].changed)
            outlineChangedShapes(picture, changedShapesOn(*sides[s].changed, place, x, layout.scale), sides[s].isOld);
        set_clip_rect(picture, 0, 0, picture->w - 1, picture->h - 1);
    }
}

BitmapHolder drawPicture(const DiffPictureLayout& layout, const std::vector<TileMap*>& windows,
                         const DiffPictureSide given[2], TileSet* const* sets)
{
    BitmapHolder picture(create_bitmap_ex(32, layout.width, layout.height), destroy_bitmap);
    if (!picture) return picture;
    clear_to_color(picture.get(), colourOf(DiffFrameColour));
    std::string title = layout.panels.empty() ? "OLD and NEW: no change" : "OLD";
    if (layout.scale > 1) title += "  (drawn at 1:" + std::to_string(layout.scale) + ")";
    drawCaption(picture.get(), title.c_str(), DiffFrameBorder, DiffFrameBorder);
    if (!layout.panels.empty()) drawCaption(picture.get(), "NEW", layout.panels[0].newX, DiffFrameBorder);
    bool shapes = given[0].collision && given[1].collision;
    CollisionMap changed[2];
    for (int s = 0; shapes && s < 2; ++s) changed[s] = changedShapes(s == 0, *given[0].collision, *given[1].collision);
    for (std::size_t i = 0; i < layout.panels.size(); ++i) {
        const DiffSide sides[2] = {{windows[2 * i], given[0].mapWidth, given[0].mapHeight,
                                    shapes ? given[0].collision : nullptr, shapes ? &changed[0] : nullptr, true},
                                   {windows[2 * i + 1], given[1].mapWidth, given[1].mapHeight,
                                    shapes ? given[1].collision : nullptr, shapes ? &changed[1] : nullptr, false}};
        drawPanel(picture.get(), layout, layout.panels[i], sides, sets);
    }
    return picture;
}

// Deflates rows into the PNG; the last call ends the stream.
bool deflateRows(z_stream& stream, PngStream& png, std::vector<unsigned char>& rows, bool last)
{
    unsigned char out[65536];
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) return false;
        std::size_t made = sizeof out - stream.avail_out;
        if (made && !pngWriteData(png, out, made)) return false;
        if (last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0) return true;
    }
}

// The picture as RGB scanlines filtered Up, deflated a row at a time.
bool streamPicture(BITMAP* picture, std::FILE* file)
{
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) return false;
    PngStream png;
    bool ok = pngBegin(png, file, picture->w, picture->h, 3);
    std::size_t length = static_cast<std::size_t>(picture->w) * 3;
    std::vector<unsigned char> above(length, 0), row(length), line(length + 1);
    for (int y = 0; ok && y < picture->h; ++y) {
        const std::uint32_t* pixels = reinterpret_cast<const std::uint32_t*>(picture->line[y]);
        for (int x = 0; x < picture->w; ++x) {
            row[3 * x] = static_cast<unsigned char>(getr32(static_cast<int>(pixels[x])));
            row[3 * x + 1] = static_cast<unsigned char>(getg32(static_cast<int>(pixels[x])));
            row[3 * x + 2] = static_cast<unsigned char>(getb32(static_cast<int>(pixels[x])));
        }
        line[0] = 2; // Up
        for (std::size_t i = 0; i < length; ++i) line[1 + i] = static_cast<unsigned char>(row[i] - above[i]);
        above.swap(row);
        ok = deflateRows(stream, png, line, y == picture->h - 1);
    }
    deflateEnd(&stream);
    return pngFinish(png, ok);
}

} // namespace

bool writeDiffPicture(const DiffPictureLayout& layout, const std::vector<TileMap*>& windows,
                      const DiffPictureSide sides[2], TileSet* const* sets, const std::string& path,
                      std::string& reason)
{
    if (windows.size() != 2 * layout.panels.size() ||
        std::find(windows.begin(), windows.end(), nullptr) != windows.end()) {
        reason = "--png: no memory for the cells of the changed areas";
        return false;
    }
    BitmapHolder picture = drawPicture(layout, windows, sides, sets);
    if (!picture) {
        reason = "--png: no memory for a picture of " + std::to_string(layout.width) + " x " +
                 std::to_string(layout.height) + " pixels";
        return false;
    }
    FileWriter writer;
    std::FILE* file = openFileWriterStream(writer, path);
    if (!file) {
        reason = writeFailureText(path, "cannot be created", writer.outcome);
        return false;
    }
    bool ok = streamPicture(picture.get(), file);
    if (!ok || std::ferror(file)) failFileWriter(writer, writer.outcome.error ? writer.outcome.error : EIO);
    if (std::fclose(file) != 0) failFileWriter(writer, errno);
    if (closeFileWriter(writer)) return true;
    reason = writeFailureText(path, "could not be written whole", writer.outcome);
    return false;
}

bool writeDiffPng(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                  const CollisionMap* newCollision, TileSet* const* sets, const std::string& path,
                  DiffPictureLayout& layout, std::string& reason)
{
    layout = diffPictureLayout(diffPanels(oldTiles, newTiles, oldCollision, newCollision));
    std::vector<TileMap*> windows;
    for (const DiffPanelPlace& place : layout.panels) {
        windows.push_back(cutPanelWindow(oldTiles, place.cells));
        windows.push_back(cutPanelWindow(newTiles, place.cells));
    }
    const DiffPictureSide sides[2] = {{oldTiles.width, oldTiles.height, oldCollision},
                                      {newTiles.width, newTiles.height, newCollision}};
    bool written = writeDiffPicture(layout, windows, sides, sets, path, reason);
    for (TileMap* window : windows) destroyTileMap(window);
    return written;
}
