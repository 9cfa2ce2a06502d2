// Drawing the diff picture on one thread: render's band drawing, then the marks, then one zlib stream into a PNG.
#include "tools/maptool/diff/DiffPng.h"

#include <allegro.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <vector>

#include "collision/CollisionDraw.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "tiles/TileSet.h"
#include "tools/maptool/diff/MapDiff.h"
#include "tools/maptool/render/MapRender.h"
#include "tools/maptool/render/PngStream.h"

namespace {

// One shape to mark, in image pixels; a marker has both ends on its point.
struct ShapeMark {
    CollisionPoint a;
    CollisionPoint b;
    bool marker;
    bool added;
};

// How far a mark reaches past its points: the wide line (1) and the ring around a marker (7).
constexpr int MarkReach = 8;

int colourOf(unsigned rgb)
{
    return makecol32(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

bool markOf(const CollisionMap& map, std::size_t index, bool added, ShapeMark& mark)
{
    if (index >= map.shapes.size() || !isUsableShape(map, map.shapes[index])) return false;
    const CollisionShape& shape = map.shapes[index];
    mark.a = map.points[shape.pointA];
    mark.marker = isMarkerKind(shape.kind);
    mark.b = mark.marker ? mark.a : map.points[shape.pointB];
    mark.added = added;
    return true;
}

// The shapes to mark: those live only in the new map (or changed there) and those live only in the old one.
std::vector<ShapeMark> shapeMarks(const CollisionMap* oldMap, const CollisionMap* newMap)
{
    std::vector<ShapeMark> marks;
    if (!oldMap || !newMap) return marks;
    std::size_t shapes = std::max(oldMap->shapes.size(), newMap->shapes.size());
    for (std::size_t i = 0; i < shapes; ++i) {
        RecordChange change;
        if (!shapeChange(*oldMap, *newMap, i, change)) continue;
        ShapeMark mark;
        if (change != RecordChange::Added && markOf(*oldMap, i, false, mark)) marks.push_back(mark);
        if (change != RecordChange::Removed && markOf(*newMap, i, true, mark)) marks.push_back(mark);
    }
    return marks;
}

// Each band's marks, by the rows they can reach.
std::vector<std::vector<int>> marksByBand(const std::vector<ShapeMark>& marks, const MapRender& render)
{
    std::vector<std::vector<int>> bands(render.bandCount);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        long long top = std::min(marks[i].a.y, marks[i].b.y) - MarkReach;
        long long bottom = std::max(marks[i].a.y, marks[i].b.y) + MarkReach;
        if (bottom < 0 || top >= render.imageHeight) continue;
        long long first = std::max<long long>(0, top / render.bandRows);
        long long last = std::min<long long>(render.bandCount - 1, bottom / render.bandRows);
        for (long long band = first; band <= last; ++band) bands[band].push_back(static_cast<int>(i));
    }
    return bands;
}

int cellAt(const TileMap& map, int layer, int x, int y)
{
    if (x >= map.width || y >= map.height) return 0;
    return map.layers[layer][tileCellIndex(map, x, y)];
}

// Outlines the changed cells of rows firstRow on into band, whose top row is image row top.
void outlineChangedCells(BITMAP* band, int top, const TileMap& oldTiles, const TileMap& newTiles, int firstRow,
                         int rows)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        int colour = colourOf(DiffLayerColours[layer]);
        for (int y = firstRow; y < firstRow + rows && y < newTiles.height; ++y) {
            for (int x = 0; x < newTiles.width; ++x) {
                if (cellAt(oldTiles, layer, x, y) == cellAt(newTiles, layer, x, y)) continue;
                int left = x * TileSize + layer, upper = y * TileSize + layer - top;
                rect(band, left, upper, left + TileSize - 1 - 2 * layer, upper + TileSize - 1 - 2 * layer, colour);
            }
        }
    }
}

// Draws mark into band, whose top row is image row top.
void drawMark(BITMAP* band, int top, const ShapeMark& mark)
{
    int colour = colourOf(mark.added ? DiffAddedColour : DiffRemovedColour);
    int ay = mark.a.y - top, by = mark.b.y - top;
    if (mark.marker) {
        circle(band, mark.a.x, ay, 6, colour);
        circle(band, mark.a.x, ay, 7, colour);
        return;
    }
    // both as wide as the kind's own brush; the added leave their middle so that the kind's colour can show there
    const int reach = CollisionBrushReach;
    for (int dx = -reach; dx <= reach; ++dx) {
        for (int dy = -reach; dy <= reach; ++dy) {
            if (mark.added && dx == 0 && dy == 0) continue;
            line(band, mark.a.x + dx, ay + dy, mark.b.x + dx, by + dy, colour);
        }
    }
}

// Deflates the scanlines of one band into the PNG; the last band ends the stream.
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

// The band's rows as RGB scanlines filtered Up against the row above, which above keeps between bands.
void bandScanlines(const MapRender& render, BITMAP* bitmap, int rows, std::vector<unsigned char>& above,
                   std::vector<unsigned char>& out)
{
    std::size_t length = static_cast<std::size_t>(render.imageWidth) * 3;
    out.assign((length + 1) * rows, 0);
    std::vector<unsigned char> row(length);
    for (int y = 0; y < rows; ++y) {
        const std::uint32_t* pixels = reinterpret_cast<const std::uint32_t*>(bitmap->line[y]);
        unsigned char rgba[4];
        for (int x = 0; x < render.imageWidth; ++x) {
            pixelToRgba(render.options, pixels[x], rgba);
            std::copy(rgba, rgba + 3, row.begin() + 3 * x);
        }
        unsigned char* line = out.data() + (length + 1) * y;
        line[0] = 2; // Up
        for (std::size_t i = 0; i < length; ++i) line[1 + i] = static_cast<unsigned char>(row[i] - above[i]);
        above.swap(row);
    }
}

bool streamDiffPng(const MapRender& render, const TileMap& oldTiles, const std::vector<ShapeMark>& marks,
                   std::FILE* file)
{
    BITMAP* bitmap = create_bitmap_ex(32, render.imageWidth, render.bandRows);
    z_stream stream{};
    if (!bitmap || deflateInit(&stream, 1) != Z_OK) {
        if (bitmap) destroy_bitmap(bitmap);
        return false;
    }
    std::vector<std::vector<int>> bandMarks = marksByBand(marks, render);
    PngStream png;
    bool ok = pngBegin(png, file, render.imageWidth, render.imageHeight, 3);
    std::vector<unsigned char> above(static_cast<std::size_t>(render.imageWidth) * 3, 0), rows;
    for (int band = 0; ok && band < render.bandCount; ++band) {
        int top = band * render.bandRows;
        drawMapBand(render, band, bitmap);
        outlineChangedCells(bitmap, top, oldTiles, *render.map, top / TileSize, render.bandRows / TileSize);
        for (int mark : bandMarks[band]) drawMark(bitmap, top, marks[mark]);
        bandScanlines(render, bitmap, bandHeight(render, band), above, rows);
        ok = deflateRows(stream, png, rows, band == render.bandCount - 1);
    }
    deflateEnd(&stream);
    destroy_bitmap(bitmap);
    return pngFinish(png, ok);
}

} // namespace

bool writeDiffPng(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                  const CollisionMap* newCollision, TileSet* const* sets, const std::string& path, std::string& reason)
{
    long long cells = static_cast<long long>(newTiles.width) * newTiles.height;
    if (cells > DiffPngMaxCells) {
        reason = "--png: the new map is " + std::to_string(newTiles.width) + " x " + std::to_string(newTiles.height) +
                 " cells, more than the " + std::to_string(DiffPngMaxCells) +
                 " that --png draws (on one thread); use maptool render for the picture of the whole map";
        return false;
    }
    RenderOptions options;
    options.transparentBackground = false;
    options.collision = newCollision != nullptr;
    CollisionMap none;
    MapRender render;
    prepareMapRender(render, newTiles, sets, newCollision ? *newCollision : none, options,
                     renderBandRows(newTiles.width * TileSize));
    FileWriter writer;
    std::FILE* file = openFileWriterStream(writer, path);
    if (!file) {
        reason = writeFailureText(path, "cannot be created", writer.outcome);
        return false;
    }
    bool ok = streamDiffPng(render, oldTiles, shapeMarks(oldCollision, newCollision), file);
    if (!ok || std::ferror(file)) failFileWriter(writer, writer.outcome.error ? writer.outcome.error : EIO);
    if (std::fclose(file) != 0) failFileWriter(writer, errno);
    if (closeFileWriter(writer)) return true;
    reason = writeFailureText(path, "could not be written whole", writer.outcome);
    return false;
}
