// Writing a TileMap.mpt of another size row by row from the old file's bytes.
#include "tiles/TileMapMove.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tiles/TileMapFile.h"

namespace {

constexpr std::size_t CellBytes = sizeof(std::int16_t);

// The old file's bytes, with what lies past their end read as zero.
struct OldCells {
    const unsigned char* bytes;
    std::size_t size;
};

// The offset in the file of old cell (x, y) of layer.
std::uint64_t cellOffset(const TileMove& move, int layer, int x, int y)
{
    std::uint64_t layerCells = static_cast<std::uint64_t>(move.oldWidth) * move.oldHeight;
    return TileMapHeaderSize + CellBytes * (layer * layerCells + static_cast<std::uint64_t>(y) * move.oldWidth + x);
}

// Adds the non-empty old cells of row y, columns [from, to), to cut. A cell is empty when both its bytes are 0,
// whatever their order.
void cutRowCells(const OldCells& old, const TileMove& move, int layer, int y, int from, int to, CutCells& cut)
{
    for (int x = from; x < to; ++x) {
        std::uint64_t at = cellOffset(move, layer, x, y);
        bool painted = (at < old.size && old.bytes[at] != 0) || (at + 1 < old.size && old.bytes[at + 1] != 0);
        if (!painted) continue;
        if (cut.count == 0) cut.left = cut.right = x, cut.top = cut.bottom = y;
        cut.left = std::min(cut.left, x), cut.right = std::max(cut.right, x);
        cut.top = std::min(cut.top, y), cut.bottom = std::max(cut.bottom, y);
        ++cut.count;
    }
}

// Writes count cells of old row y from column x on, zeros for what the old file does not hold.
void writeOldCells(FileWriter& writer, const OldCells& old, const TileMove& move, int layer, int x, int y,
                   int count, const std::vector<unsigned char>& zeros)
{
    std::uint64_t at = cellOffset(move, layer, x, y), wanted = CellBytes * static_cast<std::uint64_t>(count);
    std::uint64_t held = at >= old.size ? 0 : std::min<std::uint64_t>(wanted, old.size - at);
    if (held > 0) writeFileBytes(writer, old.bytes + at, static_cast<std::size_t>(held));
    if (held < wanted) writeFileBytes(writer, zeros.data(), static_cast<std::size_t>(wanted - held));
}

void writeMovedLayer(FileWriter& writer, const OldCells& old, const TileMove& move, int layer, CutCells& cut,
                     const std::vector<unsigned char>& zeros)
{
    // the old columns kept, [keepFrom, keepTo), land at keepFrom + shiftX
    int keepFrom = std::max(0, -move.shiftX), keepTo = std::min(move.oldWidth, move.newWidth - move.shiftX);
    int kept = std::max(0, keepTo - keepFrom);
    for (int y = 0; y < move.oldHeight; ++y) {
        bool rowKept = y + move.shiftY >= 0 && y + move.shiftY < move.newHeight && kept > 0;
        if (!rowKept) {
            cutRowCells(old, move, layer, y, 0, move.oldWidth, cut);
            continue;
        }
        cutRowCells(old, move, layer, y, 0, keepFrom, cut);
        cutRowCells(old, move, layer, y, keepTo, move.oldWidth, cut);
    }
    std::size_t rowBytes = CellBytes * static_cast<std::size_t>(move.newWidth);
    std::size_t before = kept > 0 ? CellBytes * static_cast<std::size_t>(keepFrom + move.shiftX) : rowBytes;
    std::size_t after = kept > 0 ? rowBytes - before - CellBytes * static_cast<std::size_t>(kept) : 0;
    for (int y = 0; y < move.newHeight; ++y) {
        int oldY = y - move.shiftY;
        // a new row that no old row lands on, or one whose old columns all fall to its sides
        if (oldY < 0 || oldY >= move.oldHeight || kept == 0) {
            writeFileBytes(writer, zeros.data(), rowBytes);
            continue;
        }
        writeFileBytes(writer, zeros.data(), before);
        writeOldCells(writer, old, move, layer, keepFrom, oldY, kept, zeros);
        writeFileBytes(writer, zeros.data(), after);
    }
}

} // namespace

void writeMovedTileMapFile(FileWriter& writer, const unsigned char* bytes, std::size_t size, const TileMove& move,
                           CutCells cut[TileLayerCount])
{
    unsigned char header[TileMapHeaderSize];
    storeTileMapHeader(header, move.newWidth, move.newHeight);
    writeFileBytes(writer, header, sizeof header);
    // a file too short for its header is an empty map to the loader
    OldCells old{size < TileMapHeaderSize ? nullptr : bytes, size < TileMapHeaderSize ? 0 : size};
    std::vector<unsigned char> zeros(CellBytes * static_cast<std::size_t>(move.newWidth), 0);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        cut[layer] = CutCells{};
        writeMovedLayer(writer, old, move, layer, cut[layer], zeros);
    }
}
