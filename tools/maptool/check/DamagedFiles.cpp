// Telling a damaged tile or collision file apart before a command rewrites it, with what the rewrite would lose.
#include "tools/maptool/check/DamagedFiles.h"

#include "collision/CollisionFile.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/TileCheck.h"

namespace {

// The tile file's size and what its own header says it needs; false when it cannot be opened or has no header.
bool tileFileSizes(const std::string& path, std::uint64_t& size, std::uint64_t& needed)
{
    ReadableFile file;
    std::string problem;
    if (openReadableFile(path, AnyFileSize, file, problem) != FileOpening::Opened) return false;
    unsigned char header[TileMapHeaderSize];
    bool whole = std::fread(header, 1, sizeof header, file.file) == sizeof header;
    size = file.size;
    closeReadableFile(file);
    if (!whole) return false;
    TileMapHeader decoded = decodeTileMapHeader(header);
    if (decoded.width <= 0 || decoded.height <= 0) return false;
    needed = tileMapFileBytes(decoded.width, decoded.height);
    return true;
}

// " (9 shapes' worth)" for bytes that would hold whole shape records; nothing for fewer.
std::string shapesWorth(std::uint64_t bytes)
{
    std::uint64_t shapes = bytes / CollisionShapeBytes;
    if (shapes == 0) return "";
    return " (" + std::to_string(shapes) + (shapes == 1 ? " shape's" : " shapes'") + " worth)";
}

} // namespace

std::string tileFileDamageAt(const std::string& path)
{
    std::string why = tileFileLayoutError(path);
    if (why.empty()) return "";
    std::uint64_t size = 0, needed = 0;
    std::string lost = "its cells, read under a header the editor refuses";
    if (tileFileSizes(path, size, needed) && size > needed)
        lost = "the " + std::to_string(size - needed) + " bytes after its last layer";
    else if (tileFileSizes(path, size, needed) && size < needed)
        lost = "the cells it lacks, written back as empty";
    return path + ": " + why + "; maptool check calls it damaged, and a save would lose " + lost;
}

std::string collisionFileDamageAt(const std::string& path)
{
    ReadableFile file;
    std::string problem;
    FileOpening opening = openReadableFile(path, AnyFileSize, file, problem);
    if (opening == FileOpening::Missing) return "";
    if (opening == FileOpening::Refused) return path + " " + problem;
    unsigned char header[CollisionHeaderBytes] = {};
    std::size_t got = std::fread(header, 1, sizeof header, file.file);
    std::uint64_t size = file.size;
    closeReadableFile(file);
    std::string damage = collisionFileDamage(header, got, size);
    if (damage.empty()) return "";
    CollisionHeader counts = decodeCollisionHeader(header);
    bool counted = got == CollisionHeaderBytes && counts.format == CollisionFormatNumber && counts.pointCount >= 0 &&
                   counts.shapeCount >= 0;
    std::uint64_t expected =
        counted ? collisionFileBytes(std::uint64_t(counts.pointCount), std::uint64_t(counts.shapeCount)) : 0;
    std::string lost = "every record it holds, read under a header the editor refuses";
    if (counted && size > expected)
        lost = "the " + std::to_string(size - expected) + " bytes after its last record, which its header does not count" +
               shapesWorth(size - expected);
    else if (counted)
        lost = "the records its header counts but it does not hold";
    return path + " " + damage + "; maptool check calls it damaged, and a save would lose " + lost;
}

std::string damagedMapFileRefusal(const std::string& directory)
{
    std::string tiles = tileFileDamageAt(directory + TileMapFileName);
    if (!tiles.empty()) return tiles + ": it was left as it was (mend or replace it first)";
    std::string collision = collisionFileDamageAt(directory + CollisionFileName);
    if (!collision.empty()) return collision + ": it was left as it was (mend or replace it first)";
    return "";
}

std::string mapFileDamage(const std::string& path, bool tiles)
{
    if (tiles) {
        std::string why = tileFileLayoutError(path);
        return why.empty() ? why : ": " + why;
    }
    ReadableFile file;
    std::string problem;
    if (openReadableFile(path, AnyFileSize, file, problem) != FileOpening::Opened) return "";
    unsigned char header[CollisionHeaderBytes] = {};
    std::size_t got = std::fread(header, 1, sizeof header, file.file);
    std::uint64_t size = file.size;
    closeReadableFile(file);
    std::string damage = collisionFileDamage(header, got, size);
    return damage.empty() ? damage : " " + damage;
}
