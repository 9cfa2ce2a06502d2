// Writing a TileMap.mpt of another size row by row from the old file.
#include "tiles/TileMapMove.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"

namespace {

constexpr std::size_t CellBytes = sizeof(std::int16_t);

// The old file, read one row at a time into row; what lies past size reads as zero bytes.
struct OldRows {
    std::FILE* file;
    std::uint64_t size;
    std::uint64_t offset;
    std::vector<unsigned char> row;
    bool failed;
};

// Reads the next old row (the file is read in order, layer after layer).
void readOldRow(OldRows& old)
{
    std::uint64_t held = old.offset >= old.size ? 0 : std::min<std::uint64_t>(old.row.size(), old.size - old.offset);
    std::size_t got = held == 0 ? 0 : std::fread(old.row.data(), 1, static_cast<std::size_t>(held), old.file);
    if (got < held) old.failed = true;
    std::fill(old.row.begin() + static_cast<std::ptrdiff_t>(got), old.row.end(), 0);
    old.offset += old.row.size();
}

// Adds the non-empty cells of the old row y held in row, columns [from, to), to cut. A cell is empty when both
// its bytes are 0, whatever their order.
void cutRowCells(const std::vector<unsigned char>& row, int y, int from, int to, CutCells& cut)
{
    for (int x = from; x < to; ++x) {
        if (row[CellBytes * x] == 0 && row[CellBytes * x + 1] == 0) continue;
        if (cut.count == 0) cut.left = cut.right = x, cut.top = cut.bottom = y;
        cut.left = std::min(cut.left, x), cut.right = std::max(cut.right, x);
        cut.top = std::min(cut.top, y), cut.bottom = std::max(cut.bottom, y);
        ++cut.count;
    }
}

void writeMovedLayer(FileWriter& writer, OldRows& old, const TileMove& move, CutCells& cut,
                     const std::vector<unsigned char>& zeros)
{
    // the old columns kept, [keepFrom, keepTo), land at keepFrom + shiftX
    int keepFrom = std::max(0, -move.shiftX), keepTo = std::min(move.oldWidth, move.newWidth - move.shiftX);
    int kept = std::max(0, keepTo - keepFrom);
    std::size_t rowBytes = zeros.size();
    std::size_t before = kept > 0 ? CellBytes * static_cast<std::size_t>(keepFrom + move.shiftX) : rowBytes;
    std::size_t keptBytes = CellBytes * static_cast<std::size_t>(kept);
    int newY = 0;
    for (int y = 0; y < move.oldHeight; ++y) {
        readOldRow(old);
        int target = y + move.shiftY;
        // a row above or below the new map, or one whose columns all fall to its sides
        if (target < 0 || target >= move.newHeight || kept == 0) {
            cutRowCells(old.row, y, 0, move.oldWidth, cut);
            continue;
        }
        cutRowCells(old.row, y, 0, keepFrom, cut);
        cutRowCells(old.row, y, keepTo, move.oldWidth, cut);
        for (; newY < target; ++newY) writeFileBytes(writer, zeros.data(), rowBytes);
        writeFileBytes(writer, zeros.data(), before);
        writeFileBytes(writer, old.row.data() + CellBytes * keepFrom, keptBytes);
        writeFileBytes(writer, zeros.data(), rowBytes - before - keptBytes);
        ++newY;
    }
    for (; newY < move.newHeight; ++newY) writeFileBytes(writer, zeros.data(), rowBytes);
}

} // namespace

void writeMovedTileMapFile(FileWriter& writer, std::FILE* old, std::uint64_t size, const TileMove& move,
                           CutCells cut[TileLayerCount])
{
    unsigned char header[TileMapHeaderSize];
    storeTileMapHeader(header, move.newWidth, move.newHeight);
    writeFileBytes(writer, header, sizeof header);
    // a missing file, or one too short for its header, is an empty map to the loader
    bool cells = old && size >= TileMapHeaderSize && std::fseek(old, TileMapHeaderSize, SEEK_SET) == 0;
    OldRows rows{old, cells ? size : 0, TileMapHeaderSize, std::vector<unsigned char>(CellBytes * move.oldWidth), false};
    std::vector<unsigned char> zeros(CellBytes * static_cast<std::size_t>(move.newWidth), 0);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        cut[layer] = CutCells{};
        writeMovedLayer(writer, rows, move, cut[layer], zeros);
    }
    if (rows.failed) failFileWriter(writer, EIO);
}
