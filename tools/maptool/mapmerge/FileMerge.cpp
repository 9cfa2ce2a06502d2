// The merge policy of maptool merge and git's merge driver: sides judged, resizes placed, whole-file fallbacks,
// Map.cfg merged as text, git's merge bases marked; the files written and what was done reported.
#include "tools/maptool/mapmerge/FileMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"
#include "io/LfsPointer.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/check/TileCheck.h"
#include "tools/maptool/files/MapFolderWrites.h"

namespace {

// The reason of the whole-file conflict a base that git's merge bases could not be merged into gives.
const char* const UnmergedBaseReason = "git's merge bases of it could not be merged into one (each side of this "
                                       "criss-cross merge comes from a merge that resolved them differently)";

// The name a message gives one side's file: its path, or for git the path in the repository and the side.
std::string sideName(const FileMerge& merge, const std::string& path, const char* side)
{
    return merge.gitSides ? merge.label + " (" + side + ")" : path;
}

// The merge's refusal, its sides named as sideName names them: git's temporary files mean nothing to the user.
MapMergeReport& refuse(const FileMerge& merge, MapMergeReport& report, std::string reason)
{
    const struct {
        const std::string& path;
        const char* side;
    } sides[] = {{merge.base, "base"}, {merge.ours, "ours"}, {merge.theirs, "theirs"}};
    for (const auto& s : sides) {
        if (!merge.gitSides || s.path.empty()) continue;
        std::string name = sideName(merge, s.path, s.side);
        for (std::size_t at = reason.find(s.path); at != std::string::npos; at = reason.find(s.path, at + name.size()))
            reason.replace(at, s.path.size(), name);
    }
    report.status = StatusClass::Unusable;
    report.refusal = std::move(reason);
    return report;
}

// The merge's failure to write its result.
MapMergeReport& refuseWrite(const FileMerge& merge, MapMergeReport& report, const WriteOutcome& outcome)
{
    return refuse(merge, report, writeFailureText(merge.out, "could not be written whole", outcome));
}

MapMergeReport& finish(MapMergeReport& report, bool problems)
{
    report.status = problems ? StatusClass::Problems : StatusClass::Done;
    return report;
}

bool isEmptyFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// One side's tile file, opened once for every read the merge makes of it: its size, its layout, its bytes and its
// cells. Invariant: file is open exactly when opening is Opened, and head is then the file's head; problem says
// why it was Refused.
struct TileSide {
    const std::string& path;
    const char* side;
    FileOpening opening = FileOpening::Missing;
    ReadableFile file;
    std::string problem;
    TileFileHead head;

    TileSide(const std::string& at, const char* name) : path(at), side(name)
    {
        opening = openReadableFile(path, AnyFileSize, file, problem);
        if (opening == FileOpening::Opened) head = readTileFileHead(file.file, file.size);
    }
    ~TileSide() { closeReadableFile(file); }
    TileSide(const TileSide&) = delete;
    TileSide& operator=(const TileSide&) = delete;

    bool opened() const { return opening == FileOpening::Opened; }
};

// The three sides of a tile merge, each opened once.
struct TileSides {
    TileSide base;
    TileSide ours;
    TileSide theirs;

    explicit TileSides(const FileMerge& merge)
        : base(merge.base, "base"), ours(merge.ours, "ours"), theirs(merge.theirs, "theirs")
    {
    }
};

// A side that maptool check would call an error is not merged: its lost cells would come out blank as if erased
// on that side. Empty when every side can be merged; an empty base is no ancestor and is not judged.
std::string damagedTileSide(const FileMerge& merge, const TileSides& sides)
{
    for (const TileSide* s : {&sides.base, &sides.ours, &sides.theirs}) {
        if (s == &sides.base && isEmptyFile(s->path)) continue;
        std::string why = s->opening == FileOpening::Missing   ? ""
                          : s->opening == FileOpening::Refused ? s->problem
                                                               : tileFileLayoutError(s->path, s->head);
        if (!why.empty())
            return sideName(merge, s->path, s->side) + ": " + why + "; maptool check would call it an error, so the " +
                   "files are not merged: mend or replace it";
    }
    return "";
}

// True when the tile files of a and b hold the same bytes, read from their starts; false too when either could not
// be opened or is larger than merge.maxBytes.
bool sameSideBytes(const FileMerge& merge, const TileSide& a, const TileSide& b)
{
    bool same = a.opened() && b.opened() && a.file.size <= merge.maxBytes && b.file.size <= merge.maxBytes &&
                a.file.size == b.file.size;
    if (same) std::rewind(a.file.file), std::rewind(b.file.file);
    static unsigned char bufferA[65536], bufferB[65536];
    while (same) {
        std::size_t gotA = std::fread(bufferA, 1, sizeof bufferA, a.file.file);
        std::size_t gotB = std::fread(bufferB, 1, sizeof bufferB, b.file.file);
        same = gotA == gotB && std::equal(bufferA, bufferA + gotA, bufferB);
        if (gotA == 0) break;
    }
    return same;
}

// Copies the bytes of in, open at its start, to merge.out through its writer. False, with reason, when the result
// could not be written whole.
bool copyOpenFile(const FileMerge& merge, std::FILE* in, std::string& reason)
{
    FileWriter writer;
    bool written = openFileWriter(writer, merge.out);
    if (written) {
        unsigned char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) writeFileBytes(writer, buffer, got);
        if (std::ferror(in)) failFileWriter(writer, EIO);
        written = closeFileWriter(writer);
    }
    if (written) return true;
    reason = writeFailureText(merge.out, "could not be written whole", writer.outcome);
    return false;
}

// copyFile of a tile side already open: the same refusals as its opening with merge.maxBytes would give.
bool copySide(const FileMerge& merge, const TileSide& from, std::string& reason)
{
    if (from.path == merge.out) return true;
    std::string problem = from.problem;
    if (from.opened() && from.file.size > merge.maxBytes)
        problem = tooLargeFilePhrase(from.path, from.file.size, merge.maxBytes);
    if (!from.opened() || !problem.empty()) {
        reason = from.path + " " + (problem.empty() ? "is not there" : problem);
        return false;
    }
    std::rewind(from.file.file);
    return copyOpenFile(merge, from.file.file, reason);
}

// Puts the bytes of from at merge.out (through a temporary file); nothing to do when they are one path. False,
// with reason, when from cannot be read as a map file or the result could not be written whole.
bool copyFile(const FileMerge& merge, const std::string& from, std::string& reason)
{
    if (from == merge.out) return true;
    ReadableFile in;
    std::string problem;
    if (openReadableFile(from, merge.maxBytes, in, problem) != FileOpening::Opened) {
        reason = from + " " + (problem.empty() ? "is not there" : problem);
        return false;
    }
    bool written = copyOpenFile(merge, in.file, reason);
    closeReadableFile(in);
    return written;
}

// Writes map's collision file at path through the core's writer, which streams it a block at a time. outcome gets
// the writer's.
bool writeCollisionResult(const CollisionMap& map, const std::string& path, WriteOutcome& outcome)
{
    FileWriter writer;
    if (!openFileWriter(writer, path)) return outcome = writer.outcome, false;
    writeCollisionFile(writer, map);
    bool written = closeFileWriter(writer);
    outcome = writer.outcome;
    return written;
}

std::string sizeText(const MapConfig& c)
{
    return ::sizeText(c.width, c.height);
}

TileSize tileSizeOf(const MapConfig& c)
{
    return {c.width, c.height};
}

// Map.cfg merges as text: its size has to be the one these tiles took, which maptool check tells.
void noteMergedSize(MapMergeReport& report, const MapConfig& size)
{
    report.sizeNoted = true;
    report.mergedSize = size;
}

// The one side that changed, when the other holds base's bytes; null when both changed.
const TileSide* resizedSideAlone(const FileMerge& merge, const TileSides& sides)
{
    if (sameSideBytes(merge, sides.base, sides.theirs)) return &sides.ours;
    if (sameSideBytes(merge, sides.base, sides.ours)) return &sides.theirs;
    return nullptr;
}

bool oneSize(const MapConfig& base, const MapConfig& ours, const MapConfig& theirs)
{
    return tileSizeOf(base) == tileSizeOf(ours) && tileSizeOf(ours) == tileSizeOf(theirs);
}

// Writes at merge.out a map of size whose every cell is UnmergedCellCode: a base of git's that marks the whole file
// unmerged, which the merge after it takes as a whole-file conflict. False, with outcome, when it was not written.
bool writeUnmergedTileFile(const FileMerge& merge, const MapConfig& size, WriteOutcome& outcome)
{
    FileWriter writer;
    if (!openFileWriter(writer, merge.out)) return outcome = writer.outcome, false;
    writeTileMapHeader(writer, size.width, size.height);
    std::vector<std::int16_t> row(static_cast<std::size_t>(size.width), UnmergedCellCode);
    for (long long rows = 0; rows < static_cast<long long>(TileLayerCount) * size.height; ++rows)
        writeFileInt16s(writer, row.data(), row.size());
    bool written = closeFileWriter(writer);
    outcome = writer.outcome;
    return written;
}

// The whole file marked unmerged, at ours' size, for git's base of the merge bases: why says what kept it whole.
MapMergeReport& markWholeTileFile(const FileMerge& merge, MapMergeReport& report, const MapConfig& ours,
                                  const std::string& why)
{
    WriteOutcome outcome;
    if (!writeUnmergedTileFile(merge, ours, outcome)) return refuseWrite(merge, report, outcome);
    report.whole.present = true;
    report.whole.why = why;
    report.whole.marked = true;
    return finish(report, false);
}

// Sizes that cannot be merged cell by cell (both sides resized differently, or both added the file at different
// sizes): the whole file of one side is kept, ours unless theirs is preferred, or marked.
MapMergeReport& mergeWholeTileFile(const FileMerge& merge, MapMergeReport& report, const TileSides& sides,
                                   const MapConfig& ours, const MapConfig& theirs, const std::string& why)
{
    if (merge.choice == ConflictChoice::MarkUnmerged) return markWholeTileFile(merge, report, ours, why);
    bool theirsWhole = takesTheirs(merge.choice);
    std::string reason;
    if (!copySide(merge, theirsWhole ? sides.theirs : sides.ours, reason)) return refuse(merge, report, reason);
    // Map.cfg merges as text and may well take the other side's size: the report says which Map.cfg these need
    report.whole.present = true;
    report.whole.why = why;
    report.whole.theirsKept = theirsWhole;
    report.whole.kept = theirsWhole ? theirs : ours;
    report.whole.lost = theirsWhole ? ours : theirs;
    return finish(report, merge.choice == ConflictChoice::Ours);
}

// A layer of a tile side's file (of size config) at a time, read row by row as the merge reads it.
struct LayerReader {
    TileRowReader rows;
    std::vector<std::int16_t> layer;
};

const std::int16_t* nextLayer(LayerReader& reader)
{
    const MapConfig& c = reader.rows.config;
    reader.layer.resize(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        const std::int16_t* row = nextTileRow(reader.rows);
        std::copy(row, row + c.width, reader.layer.begin() + static_cast<std::ptrdiff_t>(y) * c.width);
    }
    return reader.layer.data();
}

// Where a side's resize put base's cells, as its cells tell it; the top-left corner, told, for a side of base's size.
ShiftJudgement judgeShift(const TileSide& baseFile, const MapConfig& base, const TileSide& sideFile,
                          const MapConfig& side)
{
    if (tileSizeOf(base) == tileSizeOf(side)) return {{0, 0}, true};
    LayerReader baseLayers, sideLayers;
    startTileRowReader(baseLayers.rows, baseFile.file.file, base);
    startTileRowReader(sideLayers.rows, sideFile.file.file, side);
    ShiftJudgement judged = resizeShift(tileSizeOf(base), tileSizeOf(side), [&](int) { return nextLayer(baseLayers); },
                                        [&](int) { return nextLayer(sideLayers); });
    closeTileRowReader(baseLayers.rows);
    closeTileRowReader(sideLayers.rows);
    return judged;
}

std::string shiftText(CellShift shift)
{
    return "(" + std::to_string(shift.dx) + ", " + std::to_string(shift.dy) + ")";
}

// Where base and each side lie in the merged map, the sides that did not resize moved as the resize moved base's
// cells. False, with why, when the cells do not tell where a resize put them (and it is not the top-left corner
// that fits them as well as any), or both sides resized to one size about different anchors.
bool placeSides(const TileSides& sides, const MapConfig& base, const MapConfig& ours, const MapConfig& theirs,
                TilePlacement& at, std::string& why)
{
    ShiftJudgement o = judgeShift(sides.base, base, sides.ours, ours);
    ShiftJudgement t = judgeShift(sides.base, base, sides.theirs, theirs);
    bool oursResized = tileSizeOf(base) != tileSizeOf(ours), theirsResized = tileSizeOf(base) != tileSizeOf(theirs);
    // both resized alike to one size: only base moves, the same way for both, or anywhere when it is blank
    bool resizedAlike = oursResized && theirsResized && tileSizeOf(ours) == tileSizeOf(theirs) &&
                        (o.shift == t.shift || o.blankBase);
    for (const auto& side : {std::make_pair(&o, "ours"), std::make_pair(&t, "theirs")}) {
        const ShiftJudgement& judged = *side.first;
        // a blank level fits every anchor alike: taking the top-left corner would place the other side's painting
        // where the resize may not have put it
        if (judged.told || resizedAlike) continue;
        const MapConfig& resized = side.first == &o ? ours : theirs;
        why = std::string("the cells do not tell where ") + side.second + "' resize from " + sizeText(base) + " to " +
              sizeText(resized) + " put base's cells (several anchors fit them alike): merge before the resize, or "
              "resize the other side alike, then merge";
        return false;
    }
    if (oursResized && theirsResized && o.told && t.told && !(o.shift == t.shift)) {
        why = "both sides resized to " + sizeText(ours) + ", ours moving the cells by " + shiftText(o.shift) +
              ", theirs by " + shiftText(t.shift) + ": resize one side again as the other was, then merge";
        return false;
    }
    // the shift of the side that resized (both alike: the one the cells tell)
    CellShift shift = oursResized && (o.told || !theirsResized) ? o.shift : t.shift;
    at.base = shift;
    at.ours = oursResized ? CellShift{0, 0} : shift;
    at.theirs = theirsResized ? CellShift{0, 0} : shift;
    return true;
}

// The merge cell by cell into a map of result's size: all three streamed, the merged rows written as they come, so
// that no map is held. No base file (null) reads as a map of empty cells.
MapMergeReport& mergeTileCells(const FileMerge& merge, MapMergeReport& report, std::FILE* baseFile,
                               const TileSides& sides, const MapConfig& base, const MapConfig& ours,
                               const MapConfig& theirs, const MapConfig& result, TilePlacement at)
{
    TileRowReader baseRows, oursRows, theirsRows;
    startTileRowReader(baseRows, baseFile, base);
    startTileRowReader(oursRows, sides.ours.file.file, ours);
    startTileRowReader(theirsRows, sides.theirs.file.file, theirs);
    FileWriter writer;
    bool opened = openFileWriter(writer, merge.out);
    if (opened) writeTileMapHeader(writer, result.width, result.height);
    TileMergeReport& cells = report.tiles;
    cells.limit = merge.limit;
    cells.choice = merge.choice;
    auto baseFetch = [&](int, int) { return nextTileRow(baseRows); };
    auto oursFetch = [&](int, int) { return nextTileRow(oursRows); };
    auto theirsFetch = [&](int, int) { return nextTileRow(theirsRows); };
    auto write = [&](const std::int16_t* row) {
        if (opened) writeFileInt16s(writer, row, static_cast<std::size_t>(result.width));
    };
    bool sameSizes = oneSize(base, ours, theirs);
    if (sameSizes) mergeTileRows(result.width, result.height, baseFetch, oursFetch, theirsFetch, write, cells);
    else mergePlacedTileRows(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), at, baseFetch, oursFetch,
                             theirsFetch, write, cells);
    for (TileRowReader* reader : {&baseRows, &oursRows, &theirsRows}) closeTileRowReader(*reader);
    if (!opened || !closeFileWriter(writer)) {
        cells = TileMergeReport();
        return refuseWrite(merge, report, writer.outcome);
    }
    if (!sameSizes) noteMergedSize(report, result);
    report.baseMoved = at.base;
    report.cellsMerged = true;
    report.mergedSize = result;
    // a cell cut off by a resize cannot hold its mark, so the whole file is marked
    if (merge.choice == ConflictChoice::MarkUnmerged && cells.unsettledCount)
        return markWholeTileFile(merge, report, ours, "a cell painted outside the merged map cannot be marked");
    return finish(report, cells.unsettledCount != 0);
}

// True when the base's every cell is marked unmerged: git's merge bases of it could not be merged into one.
bool unmergedBase(const TileSide& baseFile, const MapConfig& base)
{
    TileRowReader rows;
    if (!startTileRowReader(rows, baseFile.file.file, base)) return false;
    bool unmerged = allCellsUnmerged(base.width, base.height, [&](int, int) { return nextTileRow(rows); });
    closeTileRowReader(rows);
    return unmerged;
}

MapMergeReport& mergeTileFiles(const FileMerge& merge, MapMergeReport& report)
{
    TileSides sides(merge);
    auto sizeOf = [](const TileSide& side, MapConfig& config, std::string& reason) {
        return readTileFileSize(side.path, side.opened() ? &side.head : nullptr, config, reason);
    };
    MapConfig base, ours, theirs;
    std::string reason;
    if (!sizeOf(sides.ours, ours, reason) || !sizeOf(sides.theirs, theirs, reason)) return refuse(merge, report, reason);
    // an empty base is no common ancestor (git gives one when both sides added the file): every cell was empty
    bool baseRead = sizeOf(sides.base, base, reason);
    bool noAncestor = !baseRead && isEmptyFile(merge.base);
    if (!baseRead && !noAncestor) return refuse(merge, report, reason);
    std::string damaged = damagedTileSide(merge, sides);
    if (!damaged.empty()) return refuse(merge, report, damaged);
    if (noAncestor && (ours.width != theirs.width || ours.height != theirs.height))
        return mergeWholeTileFile(merge, report, sides, ours, theirs,
                                  "both sides added it, at " + sizeText(ours) + " and " + sizeText(theirs));
    if (noAncestor) base = ours;
    else if (unmergedBase(sides.base, base))
        return mergeWholeTileFile(merge, report, sides, ours, theirs, UnmergedBaseReason);
    TileSize mergedSize{};
    std::string refusal;
    if (!mergedTileSize(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), mergedSize, refusal))
        return mergeWholeTileFile(merge, report, sides, ours, theirs, refusal);
    // a side left as base had it yields to the other whole, whatever its resize did to the cells
    const TileSide* whole = noAncestor || oneSize(base, ours, theirs) ? nullptr : resizedSideAlone(merge, sides);
    if (whole && !copySide(merge, *whole, reason)) return refuse(merge, report, reason);
    if (whole) return noteMergedSize(report, whole == &sides.ours ? ours : theirs), finish(report, false);
    TilePlacement at{};
    if (!noAncestor && !placeSides(sides, base, ours, theirs, at, refusal))
        return mergeWholeTileFile(merge, report, sides, ours, theirs, refusal);
    MapConfig result = ours;
    result.width = mergedSize.width;
    result.height = mergedSize.height;
    return mergeTileCells(merge, report, noAncestor ? nullptr : sides.base.file.file, sides, base, ours, theirs, result,
                          at);
}

// One side's collision file, opened once for its judgement and its records. Invariant: file is open exactly when
// opening is Opened, and head is then the file's head; problem says why it was Refused.
struct CollisionSide {
    const std::string& path;
    FileOpening opening = FileOpening::Missing;
    ReadableFile file;
    std::string problem;
    CollisionFileHead head;

    explicit CollisionSide(const std::string& at) : path(at)
    {
        opening = openReadableFile(path, AnyFileSize, file, problem);
        if (opening == FileOpening::Opened) head = readCollisionFileHead(file.file, file.size);
    }
    ~CollisionSide() { closeReadableFile(file); }
    CollisionSide(const CollisionSide&) = delete;
    CollisionSide& operator=(const CollisionSide&) = delete;

    bool opened() const { return opening == FileOpening::Opened; }
};

MapMergeReport& mergeCollisionFiles(const FileMerge& merge, MapMergeReport& report)
{
    std::string reason;
    CollisionSide baseFile(merge.base), oursFile(merge.ours), theirsFile(merge.theirs);
    // a side check calls damaged is not merged: its lost records would read as shapes taken out, the records its
    // header does not count would be dropped; an empty file is no common ancestor
    for (const CollisionSide* side : {&baseFile, &oursFile, &theirsFile}) {
        std::string damage = collisionFileDamageAt(side->path, side->opening, side->problem, side->head);
        if (!damage.empty()) return refuse(merge, report, damage + ": the files are not merged (mend or replace it)");
    }
    // what is left of a refusal once no side is damaged: a side that is not there, or ours too large to load
    for (const CollisionSide* side : {&oursFile, &baseFile, &theirsFile}) {
        bool loadable = side != &oursFile || side->file.size <= MaxCollisionFileBytes;
        if (!side->opened() || !loadable) return refuse(merge, report, unopenedFileReason(side->path));
    }
    CollisionMap result;
    std::rewind(oursFile.file.file);
    readCollisionFile(oursFile.file.file, oursFile.file.size, result);
    CollisionRecordReader base, theirs;
    startCollisionRecordFile(base, baseFile.file);
    startCollisionRecordFile(theirs, theirsFile.file);
    CollisionMergeReport& shapes = report.collision;
    shapes.limit = merge.limit;
    shapes.choice = merge.choice;
    mergeCollisionRecords(base, result, theirs, shapes);
    closeCollisionRecords(base);
    closeCollisionRecords(theirs);
    if (shapes.wholeFile) {
        if (!copyFile(merge, merge.ours, reason)) return shapes = CollisionMergeReport(), refuse(merge, report, reason);
    } else {
        WriteOutcome outcome;
        if (!writeCollisionResult(result, merge.out, outcome))
            return shapes = CollisionMergeReport(), refuseWrite(merge, report, outcome);
    }
    report.collisionMerged = true;
    return finish(report, shapes.wholeFile || shapes.unsettledCount);
}

// One side's Map.cfg read as the editor reads it; an empty base is no common ancestor and gives no values.
bool readConfigSide(const std::string& path, bool base, ConfigText& side, std::string& reason)
{
    std::vector<unsigned char> text;
    std::string problem;
    if (readReadableFile(path, MaxMapConfigBytes, text, problem) != FileOpening::Opened) {
        reason = path + " " + (problem.empty() ? "is not there" : problem);
        return false;
    }
    side.text.assign(text.begin(), text.end());
    if (base && text.empty()) return side.values = {"", 0, 0}, true;
    MapConfigProblem refused;
    if (parseMapConfig(text.data(), text.size(), side.values, refused)) return true;
    reason = path + ": " + refused.record + " " + refused.message;
    return false;
}

// A Map.cfg merged by its name and size, every other line, comment and key kept as the sides wrote them: for git's
// driver, whatever -X git was given (it passes that to its own text merge only), and for a conflicted Map.cfg
// resolved by side.
MapMergeReport& mergeConfigFiles(const FileMerge& merge, MapMergeReport& report)
{
    ConfigText base, ours, theirs;
    std::string reason;
    if (!readConfigSide(merge.base, true, base, reason) || !readConfigSide(merge.ours, false, ours, reason) ||
        !readConfigSide(merge.theirs, false, theirs, reason))
        return refuse(merge, report, reason);
    ConfigMergeReport merged;
    merged.choice = merge.choice;
    std::string text;
    if (isUnmergedConfigText(base.text)) {
        // git's base of a criss-cross merge that marked it: nothing of it is a common ancestor
        merged.conflicts.push_back(std::string("the whole file: ") + UnmergedBaseReason);
        if (!isPreference(merged.choice)) ++merged.unsettledCount;
        text = takesTheirs(merged.choice) ? theirs.text : ours.text;
    } else {
        text = mergeMapConfigTexts(base, ours, theirs, merged);
    }
    // the marked base differs from both sides, so the merge after it reports what the bases disagree on
    bool marked = merge.choice == ConflictChoice::MarkUnmerged && !merged.conflicts.empty();
    if (marked) text = UnmergedConfigLine + text;
    WriteOutcome outcome;
    if (!writeWholeFile(merge.out, std::vector<unsigned char>(text.begin(), text.end()), &outcome))
        return refuseWrite(merge, report, outcome);
    report.configConflicts = merged.conflicts;
    return finish(report, merged.unsettledCount && !marked);
}

bool isConfigPath(const std::string& path)
{
    return nameOf(path) == MapConfigFileName;
}

// The first side that git left as an LFS pointer (its content never fetched), named; empty when none is one.
std::string lfsPointerSide(const FileMerge& merge)
{
    const std::pair<const std::string*, const char*> sides[] = {
        {&merge.base, "base"}, {&merge.ours, "ours"}, {&merge.theirs, "theirs"}};
    for (const auto& side : sides) {
        if (isLfsPointerFile(*side.first))
            return sideName(merge, *side.first, side.second) + " is a Git LFS pointer, not the map file: its content "
                   "was never fetched (git lfs pull fetches it), so the files are not merged";
    }
    return "";
}

} // namespace

MapFileKind mergeKindByNames(const std::vector<std::string>& paths)
{
    MapFileKind kind = MapFileKind::Unknown;
    for (const std::string& path : paths) {
        if (kind == MapFileKind::Unknown) kind = mapFileKindByName(path);
    }
    return kind;
}

MapMergeReport mergeMapFiles(FileMerge merge, MapFileKind kind)
{
    MapMergeReport report;
    std::string pointer = lfsPointerSide(merge);
    // already named as the user knows the sides
    if (!pointer.empty()) return report.refusal = pointer, report;
    if (isConfigPath(merge.label)) return mergeConfigFiles(merge, report);
    if (kind == MapFileKind::Unknown) kind = mapFileKindByHeader(merge.ours);
    merge.maxBytes = kind == MapFileKind::Tiles ? MaxTileMapFileBytes : MaxCollisionFileBytes;
    if (kind == MapFileKind::Tiles) return mergeTileFiles(merge, report);
    if (kind == MapFileKind::Collision) return mergeCollisionFiles(merge, report);
    return refuse(merge, report, merge.label + ": neither a TileMap.mpt nor a ColMap.mpc (by its name or its size)");
}

MapMergeReport mergeIntoFolder(const FileMerge& merge, MapFileKind kind)
{
    FolderLock lock;
    std::string reason;
    if (!lockFolderOfFile(merge.out, lock, reason)) {
        MapMergeReport report;
        report.refusal = reason;
        return report;
    }
    MapMergeReport report = mergeMapFiles(merge, kind);
    unlockFolder(lock);
    return report;
}

MapMergeReport mergeGitVersions(const std::string& base, const std::string& ours, const std::string& theirs,
                                const std::string& path, std::size_t limit, ConflictChoice choice)
{
    FileMerge merge{base, ours, theirs, ours, path, limit, true};
    merge.choice = choice;
    return mergeMapFiles(merge, mapFileKindByName(path));
}

std::string gitMergeLockWarning(const std::string& reason)
{
    bool busy = reason.find(std::string(" ") + FolderBusyProblem) != std::string::npos;
    return reason + (busy ? "; its save merges its edits onto this merge" : "");
}
