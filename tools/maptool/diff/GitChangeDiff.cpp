// The text of one map file's change for git's external diff driver: git's header lines, then maptool diff's.
#include "tools/maptool/diff/GitChangeDiff.h"

#include <cstdio>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/ReadableFile.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/diff/MapDiff.h"
#include "tools/maptool/files/MapFileReaders.h"

namespace {

// What git passes for the side of an added or deleted file.
const char* const AbsentSide = "/dev/null";
// The mode git gives a symbolic link: its file holds the link's target, not a map.
const char* const SymlinkMode = "120000";
// One side of the change: the file to read, its mode, and the name the output shows.
struct GitSide {
    std::string file;
    std::string mode;
    std::string label;
    bool absent() const { return file == AbsentSide; }
};

// name in C-style quotes where it holds a byte that git's own headers would quote (core.quotePath's default).
std::string gitQuoted(const std::string& name)
{
    std::string quoted;
    bool needed = false;
    for (unsigned char c : name) {
        const char* named = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n"
                          : c == '\r' ? "\\r" : nullptr;
        if (named) {
            quoted += named;
            needed = true;
        } else if (c < 0x20 || c >= 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            quoted += octal;
            needed = true;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return needed ? "\"" + quoted + "\"" : name;
}

// reason with the file's temporary name, which means nothing to the user, replaced by the side's label.
std::string labelled(const std::string& reason, const GitSide& side)
{
    if (reason.compare(0, side.file.size(), side.file) != 0) return side.label + ": " + reason;
    return side.label + reason.substr(side.file.size());
}

// The kind of the file at path: by its name in the repository, else by the size of a side that is there.
MapFileKind kindOfChange(const std::string& path, const GitSide& oldSide, const GitSide& newSide)
{
    MapFileKind kind = mapFileKindByName(path);
    for (const GitSide* side : {&newSide, &oldSide}) {
        if (kind == MapFileKind::Unknown && !side->absent()) kind = mapFileKindByHeader(side->file);
    }
    return kind;
}

// The size a tile side has: 0 x 0 for an absent side; false with a one-line reason when its header is unusable.
bool tileSideSize(const GitSide& side, MapConfig& config, std::string& reason)
{
    config = MapConfig{};
    config.width = config.height = 0;
    if (side.absent()) return true;
    if (readTileFileSize(side.file, config, reason)) return true;
    reason = labelled(reason, side);
    return false;
}

// The tiles of the two sides compared row by row, as maptool diff compares two tile files; lines go to out.
bool diffTileSides(MapDiff& diff, const GitSide& oldSide, const GitSide& newSide, std::size_t limit,
                   std::string& out)
{
    MapConfig oldConfig, newConfig;
    std::string oldReason, newReason;
    bool oldRead = tileSideSize(oldSide, oldConfig, oldReason);
    bool newRead = tileSideSize(newSide, newConfig, newReason);
    if (!oldRead) out += oldReason + "\n";
    if (!newRead) out += newReason + "\n";
    if (!oldRead || !newRead) return false;
    // said, as for a damaged collision file: its format number or lost cells would not show in the cells' diff
    for (const GitSide* side : {&oldSide, &newSide}) {
        std::string damage = side->absent() ? std::string() : mapFileDamage(side->file, true);
        if (!damage.empty()) out += side->label + damage + "; compared as the editor reads it\n";
    }
    TileRowReader oldReader, newReader;
    if (!oldSide.absent()) openTileRowReader(oldReader, oldSide.file, oldConfig);
    if (!newSide.absent()) openTileRowReader(newReader, newSide.file, newConfig);
    diffTileRows(diff.tiles, oldConfig.width, oldConfig.height,
                 [&oldReader](int, int) { return nextTileRow(oldReader); }, newConfig.width, newConfig.height,
                 [&newReader](int, int) { return nextTileRow(newReader); }, limit);
    closeTileRowReader(oldReader);
    closeTileRowReader(newReader);
    diff.hasTiles = true;
    return true;
}

// The bytes of a collision side (none for an absent one); false with a one-line reason when it cannot be read.
// A damaged file is read as the editor reads it, and what it lacks is said in one line.
bool collisionSideBytes(const GitSide& side, std::vector<unsigned char>& bytes, std::string& out)
{
    if (side.absent()) return true;
    std::string problem;
    if (readReadableFile(side.file, MaxCollisionFileBytes, bytes, problem) != FileOpening::Opened) {
        out += side.label + " " + (problem.empty() ? std::string("cannot be read") : problem) + "\n";
        return false;
    }
    std::string damage = collisionFileDamage(bytes.data(), bytes.size(), bytes.size());
    if (!damage.empty()) out += side.label + " " + damage + "; compared as the editor reads it\n";
    return true;
}

bool diffCollisionSides(MapDiff& diff, const GitSide& oldSide, const GitSide& newSide, std::size_t limit,
                        std::string& out)
{
    std::vector<unsigned char> oldBytes, newBytes;
    bool oldRead = collisionSideBytes(oldSide, oldBytes, out);
    bool newRead = collisionSideBytes(newSide, newBytes, out);
    if (!oldRead || !newRead) return false;
    diff.collision = diffCollisionBytes(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), limit);
    diff.hasCollision = true;
    return true;
}

// git's header lines for the change: the names, and the mode lines that git's own diff would print.
std::string changeHeader(const GitSide& oldSide, const GitSide& newSide, const std::string& renameLines)
{
    std::string header = "diff --maptool " + oldSide.label + " " + newSide.label + "\n";
    if (oldSide.absent()) header += "new file mode " + newSide.mode + "\n";
    else if (newSide.absent()) header += "deleted file mode " + oldSide.mode + "\n";
    else if (oldSide.mode != newSide.mode) header += "old mode " + oldSide.mode + "\nnew mode " + newSide.mode + "\n";
    header += renameLines;
    if (!renameLines.empty() && renameLines.back() != '\n') header += "\n";
    return header;
}

// The lines below the header: maptool diff's, or one line for each side that cannot be read as the file's kind.
std::string changeBody(const std::string& path, const GitSide& oldSide, const GitSide& newSide, std::size_t limit)
{
    for (const GitSide* side : {&oldSide, &newSide}) {
        if (side->mode == SymlinkMode) return side->label + ": a symbolic link, not a map file\n";
    }
    MapFileKind kind = kindOfChange(path, oldSide, newSide);
    if (kind == MapFileKind::Unknown)
        return gitQuoted(path) + ": neither a TileMap.mpt nor a ColMap.mpc (by its name or its size)\n";
    MapDiff diff;
    diff.oldPath = oldSide.label;
    diff.newPath = newSide.label;
    std::string out;
    bool compared = kind == MapFileKind::Tiles ? diffTileSides(diff, oldSide, newSide, limit, out)
                                               : diffCollisionSides(diff, oldSide, newSide, limit, out);
    if (compared) out += mapDiffText(diff);
    return out;
}

} // namespace

std::string gitChangeText(const GitChange& change, std::size_t limit)
{
    GitSide oldSide{change.oldSide.file, change.oldSide.mode, ""}, newSide{change.newSide.file, change.newSide.mode, ""};
    oldSide.label = oldSide.absent() ? AbsentSide : gitQuoted("a/" + change.path);
    newSide.label = newSide.absent() ? AbsentSide : gitQuoted("b/" + change.newPath);
    return changeHeader(oldSide, newSide, change.renameLines) + changeBody(change.path, oldSide, newSide, limit);
}
