// Tile rows read a block at a time, cells the file lacks empty, as the editor's loader fills them.
#include "tiles/TileRowReader.h"

#include <algorithm>

#include "io/FileReader.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"

namespace {

// path opened for reading as the editor's loaders open it, or null: a FIFO, folder or device is refused, never
// waited on.
std::FILE* openTileRows(const std::string& path)
{
    ReadableFile opened;
    std::string problem;
    return openReadableFile(path, AnyFileSize, opened, problem) == FileOpening::Opened ? opened.file : nullptr;
}

// Readies reader for config's rows from file, which stands at its start (or is null), owned or not.
bool startRows(TileRowReader& reader, std::FILE* file, bool owned, const MapConfig& config)
{
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) {
        if (file && owned) std::fclose(file);
        return false;
    }
    reader.config = config;
    std::size_t rowBytes = 2 * static_cast<std::size_t>(config.width);
    reader.blockRows = static_cast<int>(std::max<std::size_t>(1, (1u << 20) / rowBytes));
    reader.block.assign(rowBytes / 2 * reader.blockRows, 0);
    reader.nextRow = reader.blockRows;
    reader.file = file;
    reader.ownsFile = owned;
    unsigned char header[TileMapHeaderSize];
    // a file without a whole header holds no cell
    if (reader.file && std::fread(header, 1, sizeof header, reader.file) != sizeof header) closeTileRowReader(reader);
    return true;
}

} // namespace

bool openTileRowReader(TileRowReader& reader, const std::string& path, const MapConfig& config)
{
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) return false;
    return startRows(reader, openTileRows(path), true, config);
}

bool startTileRowReader(TileRowReader& reader, std::FILE* file, const MapConfig& config)
{
    if (file && std::fseek(file, 0, SEEK_SET) != 0) file = nullptr;
    return startRows(reader, file, false, config);
}

const std::int16_t* nextTileRow(TileRowReader& reader)
{
    std::size_t width = static_cast<std::size_t>(reader.config.width);
    if (reader.nextRow == reader.blockRows) {
        std::size_t got = reader.file ? readFileInt16s(reader.file, reader.block.data(), reader.block.size()) : 0;
        if (got < 2 * reader.block.size()) {
            // cells the file does not hold are empty, and a cell cut after its first byte keeps it as its low byte
            std::fill(reader.block.begin() + (got + 1) / 2, reader.block.end(), std::int16_t(0));
            if (got % 2 == 1) reader.block[got / 2] = static_cast<std::int16_t>(reader.block[got / 2] & 0x00FF);
            closeTileRowReader(reader);
        }
        reader.nextRow = 0;
    }
    return reader.block.data() + width * reader.nextRow++;
}

void skipTileRows(TileRowReader& reader, long long rows)
{
    long long inBlock = std::min<long long>(rows, reader.blockRows - reader.nextRow);
    reader.nextRow += static_cast<int>(inBlock);
    rows -= inBlock;
    if (rows <= 0) return;
    // the rest lies past this block: the file moves on, and the next block is read from there
    long long rowBytes = 2LL * reader.config.width;
    if (reader.file && fseeko(reader.file, static_cast<off_t>(rows * rowBytes), SEEK_CUR) != 0) closeTileRowReader(reader);
    reader.nextRow = reader.blockRows;
}

void closeTileRowReader(TileRowReader& reader)
{
    if (reader.file && reader.ownsFile) std::fclose(reader.file);
    reader.file = nullptr;
}
