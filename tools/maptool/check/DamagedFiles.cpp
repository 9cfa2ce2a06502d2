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
    // Both outputs are meaningful only when this gives true: size is already set when a file
    // without a header makes it give false, while needed is not.
    TileFileHead head;
    std::string problem;
    if (readTileFileHead(path, head, problem) != FileOpening::Opened) return false;
    size = head.size;
    if (!head.hasHeader) return false;
    // Zero or negative dimensions have no file size to compare with, so needed stays unset and the
    // caller keeps its general wording about the cells.
    if (head.header.width <= 0 || head.header.height <= 0) return false;
    needed = tileMapFileBytes(head.header.width, head.header.height);
    return true;
}

// " (9 shapes' worth)" for bytes that would hold whole shape records; nothing for fewer.
std::string shapesWorth(std::uint64_t bytes)
{
    // Only whole records count, so a tail shorter than one shape adds nothing to the message; 1
    // gives " (1 shape's worth)" and 9 gives " (9 shapes' worth)".
    std::uint64_t shapes = collisionShapesIn(bytes);
    if (shapes == 0) return "";
    return " (" + std::to_string(shapes) + (shapes == 1 ? " shape's" : " shapes'") + " worth)";
}

} // namespace

std::string tileFileDamageAt(const std::string& path)
{
    std::string why = tileFileLayoutError(path);
    if (why.empty()) return "";
    std::uint64_t size = 0, needed = 0;
    // This wording stands when the header gives no usable size, and also when the size fits but
    // the layout is refused for another reason.
    std::string lost = "its cells, read under a header the editor refuses";
    // The sizes are unsigned, so the subtraction is made only once size is known to be larger:
    // 1046 bytes where 1000 are needed loses 46.
    if (tileFileSizes(path, size, needed) && size > needed)
        lost = "the " + std::to_string(size - needed) + " bytes after its last layer";
    else if (tileFileSizes(path, size, needed) && size < needed)
        lost = "the cells it lacks, written back as empty";
    return path + ": " + why + "; maptool check calls it damaged, and a save would lose " + lost;
}

std::string collisionFileDamageAt(const std::string& path)
{
    // Opens the file and leaves the judgement to the overload below, so a caller that has already
    // read the head gets the same answer without a second read.
    CollisionFileHead head;
    std::string problem;
    FileOpening opening = readCollisionFileHead(path, head, problem);
    return collisionFileDamageAt(path, opening, problem, head);
}

std::string collisionFileDamageAt(const std::string& path, FileOpening opening, const std::string& problem,
                                  const CollisionFileHead& head)
{
    if (opening == FileOpening::Missing) return "";
    // A refused file has no head to judge, so the message is the opening problem alone and says
    // nothing of what a save would lose.
    if (opening == FileOpening::Refused) return path + " " + problem;
    std::uint64_t size = head.size;
    std::string damage = collisionFileDamage(head);
    if (damage.empty()) return "";
    const CollisionHeader& counts = head.header;
    // The counts are used for arithmetic only under the known format number and when neither is
    // negative; cast to 64 unsigned bits, a count of -1 would become 18446744073709551615.
    bool counted = head.hasHeader && counts.format == CollisionFormatNumber && counts.pointCount >= 0 &&
                   counts.shapeCount >= 0;
    std::uint64_t expected =
        counted ? collisionFileBytes(std::uint64_t(counts.pointCount), std::uint64_t(counts.shapeCount)) : 0;
    std::string lost = "every record it holds, read under a header the editor refuses";
    // With 120 bytes in the file and 100 expected, 20 bytes are reported as lost, followed by how
    // many whole shapes they could hold. When the counts cannot be used, expected is 0 and the
    // default wording stays.
    if (counted && size > expected)
        lost = "the " + std::to_string(size - expected) + " bytes after its last record, which its header does not count" +
               shapesWorth(size - expected);
    else if (counted)
        lost = "the records its header counts but it does not hold";
    return path + " " + damage + "; maptool check calls it damaged, and a save would lose " + lost;
}

std::string damagedMapFileRefusal(const std::string& directory)
{
    // The collision file is looked at only when the tile file passes, so with both damaged the
    // refusal names the tile file alone.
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
        // The two kinds of reason join the file name differently: a tile reason is a clause of its
        // own and needs the colon, a collision reason continues the sentence after a space.
        return why.empty() ? why : ": " + why;
    }
    CollisionFileHead head;
    std::string problem;
    if (readCollisionFileHead(path, head, problem) != FileOpening::Opened) return "";
    std::string damage = collisionFileDamage(head);
    return damage.empty() ? damage : " " + damage;
}
