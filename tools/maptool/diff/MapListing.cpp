// Text listings that keep a map's records on lines of their own, so that a line diff shows what changed.
#include "tools/maptool/diff/MapListing.h"

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

#include <algorithm>
#include <vector>

#include "tools/maptool/diff/MapDiff.h"

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Appends value in decimal.
char* putNumber(char* at, unsigned value)
{
    char digits[12];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (count) *at++ = digits[--count];
    return at;
}

// Appends code as four hex digits, "0101".
char* putCode(char* at, std::int16_t code)
{
    unsigned bits = static_cast<unsigned>(code) & 0xFFFFu;
    for (int shift = 12; shift >= 0; shift -= 4) *at++ = HexDigits[(bits >> shift) & 0xFu];
    return at;
}

// Appends one listing line of cells [left, right) of a row: "B1 y 3 x 16-31: 0101*4 0000 0102*11\n".
char* putLine(char* at, int layer, int y, int left, int right, const std::int16_t* row)
{
    for (const char* name = TileLayerNames[layer]; *name;) *at++ = *name++;
    at = putNumber(std::copy_n(" y ", 3, at), static_cast<unsigned>(y));
    at = putNumber(std::copy_n(" x ", 3, at), static_cast<unsigned>(left));
    at = putNumber(std::copy_n("-", 1, at), static_cast<unsigned>(right - 1));
    *at++ = ':';
    for (int x = left; x < right;) {
        int same = 1;
        while (x + same < right && row[x + same] == row[x]) ++same;
        *at++ = ' ';
        at = putCode(at, row[x]);
        if (same > 1) at = putNumber(std::copy_n("*", 1, at), static_cast<unsigned>(same));
        x += same;
    }
    *at++ = '\n';
    return at;
}

} // namespace

void writeTileListing(std::FILE* out, TileRowReader& reader)
{
    const MapConfig& size = reader.config;
    std::fprintf(out, "%s: %d x %d\n", TileMapFileName, size.width, size.height);
    // a row's lines are built in one buffer and written at once: per-cell printf was most of the time
    int lines = (size.width + ListingCellsPerLine - 1) / ListingCellsPerLine;
    std::vector<char> buffer(static_cast<std::size_t>(lines) * (40 + ListingCellsPerLine * 10));
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < size.height; ++y) {
            const std::int16_t* row = nextTileRow(reader);
            char* at = buffer.data();
            for (int left = 0; left < size.width; left += ListingCellsPerLine) {
                int right = std::min(size.width, left + ListingCellsPerLine);
                if (std::all_of(row + left, row + right, [](std::int16_t code) { return code == 0; })) continue;
                at = putLine(at, layer, y, left, right, row);
            }
            std::fwrite(buffer.data(), 1, static_cast<std::size_t>(at - buffer.data()), out);
        }
    }
}

void writeCollisionListing(std::FILE* out, const CollisionMap& map)
{
    std::fprintf(out, "%s: %zu points, %zu shapes\n", CollisionFileName, map.points.size(), map.shapes.size());
    for (std::size_t i = 0; i < map.points.size(); ++i)
        std::fprintf(out, "point %zu: (%d, %d)\n", i, static_cast<int>(map.points[i].x), static_cast<int>(map.points[i].y));
    for (std::size_t i = 0; i < map.shapes.size(); ++i)
        std::fprintf(out, "shape %zu: %s\n", i, shapeViewText(shapeViewOf(map, i)).c_str());
}
