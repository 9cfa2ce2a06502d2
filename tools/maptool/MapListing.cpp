// Text listings that keep a map's records on lines of their own, so that a line diff shows what changed.
#include "tools/maptool/MapListing.h"

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

#include <algorithm>

#include "tools/maptool/MapDiff.h"

// Prints maps as plain text: tile rows cut into slices that are labelled with layer, y and x
// range, and collision records labelled with their number. Slices that hold only zeros are left
// out, so a large empty map stays short.
void writeTileListing(std::FILE* out, TileRowReader& reader)
{
    const MapConfig& size = reader.config;
    std::fprintf(out, "%s: %d x %d\n", TileMapFileName, size.width, size.height);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < size.height; ++y) {
            // The reader is given no layer or y, so there must be one call per row, in this loop
            // order, even for rows that print nothing.
            const std::int16_t* row = nextTileRow(reader);
            for (int left = 0; left < size.width; left += ListingCellsPerLine) {
                int right = std::min(size.width, left + ListingCellsPerLine);
                if (std::all_of(row + left, row + right, [](std::int16_t code) { return code == 0; })) continue;
                std::fprintf(out, "%s y %d x %d-%d:", TileLayerNames[layer], y, left, right - 1);
                // Codes are signed, so -1 widens to 0xFFFFFFFF; the mask cuts it back to the four
                // digits 0xFFFF.
                for (int x = left; x < right; ++x) std::fprintf(out, " 0x%04X", static_cast<unsigned>(row[x]) & 0xFFFFu);
                std::fputc('\n', out);
            }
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
