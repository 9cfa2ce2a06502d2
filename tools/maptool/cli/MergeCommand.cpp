// maptool merge and git-merge: three versions of one map file merged by the map's own rules into a fourth.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/LfsPointer.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/GitMergeVersions.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "io/WholeFile.h"
#include "merge/ConfigMerge.h"
#include "merge/MapMerge.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/check/TileCheck.h"
#include "tools/maptool/git/ConflictList.h"

namespace {

// One merge of files: the paths, the name the messages carry and how many lines they may list.
struct FileMerge {
    std::string base;
    std::string ours;
    std::string theirs;
    std::string out;
    std::string label;
    std::size_t limit;
    // git hands its driver temporary files: a side is then named by the label and which side it is
    bool gitSides = false;
    // the bound of every whole-file read: the largest valid file of the merged kind
    std::uint64_t maxBytes = AnyFileSize;
    // what a conflict takes (--prefer)
    ConflictChoice choice = ConflictChoice::Ours;
};

// What the messages say a conflict took.
const char* choiceText(ConflictChoice choice)
{
    if (choice == ConflictChoice::MarkUnmerged) return "marked unmerged for the merge to report";
    return takesTheirs(choice) ? "took theirs" : "kept ours";
}

// The word a conflict's line starts with: while git merges the merge bases, the difference is no conflict yet.
const char* conflictWord(ConflictChoice choice)
{
    return choice == ConflictChoice::MarkUnmerged ? "merge bases differ" : "conflict";
}

// The reason of the whole-file conflict a base that git's merge bases could not be merged into gives.
const char* const UnmergedBaseReason = "git's merge bases of it could not be merged into one (each side of this "
                                       "criss-cross merge comes from a merge that resolved them differently)";

// The name a message gives one side's file: its path, or for git the path in the repository and the side.
std::string sideName(const FileMerge& merge, const std::string& path, const char* side)
{
    return merge.gitSides ? merge.label + " (" + side + ")" : path;
}

// The merge's refusal, its sides named as sideName names them: git's temporary files mean nothing to the user.
int failMerge(const FileMerge& merge, std::string reason)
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
    return failCommand("merge", reason);
}

std::string codeText(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
    return text;
}

// Base's part of a cell conflict's line; a cell of git's base marked unmerged says so.
std::string baseCodeText(int code)
{
    return code == UnmergedCellCode ? "base: the merge bases differ" : "base " + codeText(code);
}

void printMore(const FileMerge& merge, long long total, std::size_t listed, const char* what, std::FILE* out)
{
    if (total > static_cast<long long>(listed))
        std::fprintf(out, "%s: %lld more %s\n", merge.label.c_str(), total - static_cast<long long>(listed), what);
}

bool isEmptyFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// A side that maptool check would call an error is not merged: its lost cells would come out blank as if erased
// on that side. Empty when every side can be merged; an empty base is no ancestor and is not judged.
std::string damagedTileSide(const FileMerge& merge)
{
    const struct {
        const std::string& path;
        const char* side;
    } sides[] = {{merge.base, "base"}, {merge.ours, "ours"}, {merge.theirs, "theirs"}};
    for (const auto& s : sides) {
        if (s.side == std::string("base") && isEmptyFile(s.path)) continue;
        std::string why = tileFileLayoutError(s.path);
        if (!why.empty())
            return sideName(merge, s.path, s.side) + ": " + why + "; maptool check would call it an error, so the " +
                   "files are not merged: mend or replace it";
    }
    return "";
}

// True when the files at a and b hold the same bytes; false too when either cannot be read (see openReadableFile).
bool sameFileBytes(const FileMerge& merge, const std::string& a, const std::string& b)
{
    ReadableFile first, second;
    std::string problem;
    bool same = openReadableFile(a, merge.maxBytes, first, problem) == FileOpening::Opened &&
                openReadableFile(b, merge.maxBytes, second, problem) == FileOpening::Opened && first.size == second.size;
    static unsigned char bufferA[65536], bufferB[65536];
    while (same) {
        std::size_t gotA = std::fread(bufferA, 1, sizeof bufferA, first.file);
        std::size_t gotB = std::fread(bufferB, 1, sizeof bufferB, second.file);
        same = gotA == gotB && std::equal(bufferA, bufferA + gotA, bufferB);
        if (gotA == 0) break;
    }
    closeReadableFile(first);
    closeReadableFile(second);
    return same;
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
    FileWriter writer;
    bool written = openFileWriter(writer, merge.out);
    if (written) {
        unsigned char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.file)) > 0;)
            writeFileBytes(writer, buffer, got);
        if (std::ferror(in.file)) failFileWriter(writer, EIO);
        written = closeFileWriter(writer);
    }
    closeReadableFile(in);
    if (written) return true;
    reason = writeFailureText(merge.out, "could not be written whole", writer.outcome);
    return false;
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

// The merge's failure to write its result.
int failedMergeWrite(const FileMerge& merge, const WriteOutcome& outcome)
{
    return failMerge(merge, writeFailureText(merge.out, "could not be written whole", outcome));
}

std::string sizeText(const MapConfig& c)
{
    return std::to_string(c.width) + " x " + std::to_string(c.height);
}

TileSize tileSizeOf(const MapConfig& c)
{
    return {c.width, c.height};
}

// Map.cfg merges as text: its size has to be the one these tiles took, which maptool check tells.
void noteMergedSize(const FileMerge& merge, const MapConfig& size)
{
    std::printf("%s: merged at %s, the size of the side that resized it; %s must give %s (maptool check says when it "
                "does not)\n", merge.label.c_str(), sizeText(size).c_str(), MapConfigFileName, sizeText(size).c_str());
    std::fflush(stdout);
}

// The file of the one side that changed, when the other holds base's bytes; empty when both changed.
std::string resizedSideAlone(const FileMerge& merge)
{
    if (sameFileBytes(merge, merge.base, merge.theirs)) return merge.ours;
    if (sameFileBytes(merge, merge.base, merge.ours)) return merge.theirs;
    return "";
}

bool oneSize(const MapConfig& base, const MapConfig& ours, const MapConfig& theirs)
{
    return tileSizeOf(base) == tileSizeOf(ours) && tileSizeOf(ours) == tileSizeOf(theirs);
}

// Writes at merge.out a map of size whose every cell is UnmergedCellCode: a base of git's that marks the whole file
// unmerged, which the merge after it takes as a whole-file conflict.
int writeUnmergedTileFile(const FileMerge& merge, const MapConfig& size)
{
    FileWriter writer;
    if (!openFileWriter(writer, merge.out)) return failedMergeWrite(merge, writer.outcome);
    unsigned char header[TileMapHeaderSize];
    storeTileMapHeader(header, size.width, size.height);
    writeFileBytes(writer, header, sizeof header);
    std::vector<std::int16_t> row(static_cast<std::size_t>(size.width), UnmergedCellCode);
    for (long long rows = 0; rows < static_cast<long long>(TileLayerCount) * size.height; ++rows)
        writeFileInt16s(writer, row.data(), row.size());
    if (!closeFileWriter(writer)) return failedMergeWrite(merge, writer.outcome);
    return ExitDone;
}

// The whole file marked unmerged, at ours' size, for git's base of the merge bases: why says what kept it whole.
int markWholeTileFile(const FileMerge& merge, const MapConfig& ours, const std::string& why)
{
    int status = writeUnmergedTileFile(merge, ours);
    if (status == ExitDone)
        std::fprintf(stderr, "%s: %s: the whole file: %s; %s\n", merge.label.c_str(), conflictWord(merge.choice),
                     why.c_str(), choiceText(merge.choice));
    return status;
}

// Sizes that cannot be merged cell by cell (both sides resized differently, or both added the file at different
// sizes): the whole file of one side is kept, ours unless theirs is preferred, or marked.
int mergeWholeTileFile(const FileMerge& merge, const MapConfig& ours, const MapConfig& theirs, const std::string& why)
{
    if (merge.choice == ConflictChoice::MarkUnmerged) return markWholeTileFile(merge, ours, why);
    bool theirsWhole = takesTheirs(merge.choice);
    std::string reason;
    if (!copyFile(merge, theirsWhole ? merge.theirs : merge.ours, reason)) return failMerge(merge, reason);
    const MapConfig& kept = theirsWhole ? theirs : ours;
    const MapConfig& lost = theirsWhole ? ours : theirs;
    const char* keptSide = theirsWhole ? "theirs" : "ours";
    const char* lostSide = theirsWhole ? "ours" : "theirs";
    // Map.cfg merges as text and may well take the other side's size: say which Map.cfg these tiles need
    std::fprintf(stderr, "%s: conflict: the whole file: %s; %s at %s, which needs a %s of %s: take %s' %s, or take "
                 "%s' %s of %s and paint %s' changes again\n",
                 merge.label.c_str(), why.c_str(), choiceText(merge.choice), sizeText(kept).c_str(), MapConfigFileName,
                 sizeText(kept).c_str(), keptSide, MapConfigFileName, lostSide, TileMapFileName,
                 sizeText(lost).c_str(), keptSide);
    return merge.choice == ConflictChoice::Ours ? ExitProblems : ExitDone;
}

// A layer of the tile file at path (of size config) at a time, read row by row as the merge reads it.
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
ShiftJudgement judgeShift(const FileMerge& merge, const MapConfig& base, const MapConfig& side, const std::string& path)
{
    if (tileSizeOf(base) == tileSizeOf(side)) return {{0, 0}, true};
    LayerReader baseLayers, sideLayers;
    openTileRowReader(baseLayers.rows, merge.base, base);
    openTileRowReader(sideLayers.rows, path, side);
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
bool placeSides(const FileMerge& merge, const MapConfig& base, const MapConfig& ours, const MapConfig& theirs,
                TilePlacement& at, std::string& why)
{
    ShiftJudgement o = judgeShift(merge, base, ours, merge.ours), t = judgeShift(merge, base, theirs, merge.theirs);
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

void printTileConflicts(const FileMerge& merge, const TileMergeReport& report, const MapConfig& size)
{
    for (const TileConflict& c : report.conflicts) {
        std::string codes = baseCodeText(c.base) + ", ours " + codeText(c.ours) + ", theirs " + codeText(c.theirs);
        if (!c.outside) {
            std::fprintf(stderr, "%s: %s: %s cell (%d, %d): %s; %s\n", merge.label.c_str(), conflictWord(merge.choice),
                         TileLayerNames[c.layer], c.x, c.y, codes.c_str(), choiceText(merge.choice));
            continue;
        }
        const char* painter = c.ours != c.base ? "ours" : "theirs";
        std::fprintf(stderr, "%s: %s: %s cell (%d, %d): %s; %s painted it outside the merged %s map, which "
                     "has no such cell\n", merge.label.c_str(), conflictWord(merge.choice), TileLayerNames[c.layer], c.x, c.y, codes.c_str(),
                     painter, sizeText(size).c_str());
    }
    printMore(merge, report.conflictCount, report.conflicts.size(), "conflicting cells", stderr);
}

// The merge cell by cell into a map of result's size: all three streamed, the merged rows written as they come, so
// that no map is held. An empty base path reads as a map of empty cells.
int mergeTileCells(const FileMerge& merge, const std::string& basePath, const MapConfig& base, const MapConfig& ours,
                   const MapConfig& theirs, const MapConfig& result, TilePlacement at)
{
    TileRowReader baseRows, oursRows, theirsRows;
    openTileRowReader(baseRows, basePath, base);
    openTileRowReader(oursRows, merge.ours, ours);
    openTileRowReader(theirsRows, merge.theirs, theirs);
    FileWriter writer;
    bool opened = openFileWriter(writer, merge.out);
    unsigned char header[TileMapHeaderSize];
    storeTileMapHeader(header, result.width, result.height);
    if (opened) writeFileBytes(writer, header, sizeof header);
    TileMergeReport report;
    report.limit = merge.limit;
    report.choice = merge.choice;
    auto baseFetch = [&](int, int) { return nextTileRow(baseRows); };
    auto oursFetch = [&](int, int) { return nextTileRow(oursRows); };
    auto theirsFetch = [&](int, int) { return nextTileRow(theirsRows); };
    auto write = [&](const std::int16_t* row) {
        if (opened) writeFileInt16s(writer, row, static_cast<std::size_t>(result.width));
    };
    bool sameSizes = oneSize(base, ours, theirs);
    if (sameSizes) mergeTileRows(result.width, result.height, baseFetch, oursFetch, theirsFetch, write, report);
    else mergePlacedTileRows(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), at, baseFetch, oursFetch,
                             theirsFetch, write, report);
    for (TileRowReader* reader : {&baseRows, &oursRows, &theirsRows}) closeTileRowReader(*reader);
    if (!opened || !closeFileWriter(writer)) return failedMergeWrite(merge, writer.outcome);
    if (!sameSizes) noteMergedSize(merge, result);
    if (!(at.base == CellShift{0, 0}))
        std::printf("%s: the resize moved base's cells by %s; the other side's changes moved with them\n",
                    merge.label.c_str(), shiftText(at.base).c_str());
    printTileConflicts(merge, report, result);
    // a cell cut off by a resize cannot hold its mark, so the whole file is marked
    if (merge.choice == ConflictChoice::MarkUnmerged && report.unsettledCount)
        return markWholeTileFile(merge, ours, "a cell painted outside the merged map cannot be marked");
    return report.unsettledCount ? ExitProblems : ExitDone;
}

// True when the base's every cell is marked unmerged: git's merge bases of it could not be merged into one.
bool unmergedBase(const FileMerge& merge, const MapConfig& base)
{
    TileRowReader rows;
    if (!openTileRowReader(rows, merge.base, base)) return false;
    bool unmerged = allCellsUnmerged(base.width, base.height, [&](int, int) { return nextTileRow(rows); });
    closeTileRowReader(rows);
    return unmerged;
}

int mergeTileFiles(const FileMerge& merge)
{
    MapConfig base, ours, theirs;
    std::string reason;
    if (!readTileFileSize(merge.ours, ours, reason) || !readTileFileSize(merge.theirs, theirs, reason))
        return failMerge(merge, reason);
    // an empty base is no common ancestor (git gives one when both sides added the file): every cell was empty
    bool baseRead = readTileFileSize(merge.base, base, reason);
    bool noAncestor = !baseRead && isEmptyFile(merge.base);
    if (!baseRead && !noAncestor) return failMerge(merge, reason);
    std::string damaged = damagedTileSide(merge);
    if (!damaged.empty()) return failMerge(merge, damaged);
    if (noAncestor && (ours.width != theirs.width || ours.height != theirs.height))
        return mergeWholeTileFile(merge, ours, theirs, "both sides added it, at " + sizeText(ours) + " and " +
                                                           sizeText(theirs));
    if (noAncestor) base = ours;
    else if (unmergedBase(merge, base)) return mergeWholeTileFile(merge, ours, theirs, UnmergedBaseReason);
    TileSize mergedSize{};
    std::string refusal;
    if (!mergedTileSize(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), mergedSize, refusal))
        return mergeWholeTileFile(merge, ours, theirs, refusal);
    // a side left as base had it yields to the other whole, whatever its resize did to the cells
    std::string whole = noAncestor || oneSize(base, ours, theirs) ? "" : resizedSideAlone(merge);
    if (!whole.empty() && !copyFile(merge, whole, reason)) return failMerge(merge, reason);
    if (!whole.empty()) return noteMergedSize(merge, whole == merge.ours ? ours : theirs), ExitDone;
    TilePlacement at{};
    if (!noAncestor && !placeSides(merge, base, ours, theirs, at, refusal))
        return mergeWholeTileFile(merge, ours, theirs, refusal);
    MapConfig result = ours;
    result.width = mergedSize.width;
    result.height = mergedSize.height;
    return mergeTileCells(merge, noAncestor ? std::string() : merge.base, base, ours, theirs, result, at);
}

void printCollisionReport(const FileMerge& merge, const CollisionMergeReport& report)
{
    const char* label = merge.label.c_str();
    for (const Renumbering& r : report.renumbered)
        std::printf("%s: theirs' shape %d is shape %d here\n", label, r.theirs, r.result);
    printMore(merge, report.renumberedCount, report.renumbered.size(), "renumbered shapes", stdout);
    for (const std::string& note : report.notes) std::printf("%s: %s\n", label, note.c_str());
    printMore(merge, report.noteCount, report.notes.size(), "notes", stdout);
    std::fflush(stdout);
    const char* taken = choiceText(report.choice);
    if (report.wholeFile) std::fprintf(stderr, "%s: conflict: the whole file: %s; kept ours\n", label,
                                       report.wholeFileReason.c_str());
    for (const std::string& conflict : report.conflicts)
        std::fprintf(stderr, "%s: %s: %s; %s\n", label, conflictWord(report.choice), conflict.c_str(), taken);
    printMore(merge, report.conflictCount, report.conflicts.size(), "conflicts", stderr);
}

int mergeCollisionFiles(const FileMerge& merge)
{
    std::string reason;
    // a side check calls damaged is not merged: its lost records would read as shapes taken out, the records its
    // header does not count would be dropped; an empty file is no common ancestor
    for (const std::string* path : {&merge.base, &merge.ours, &merge.theirs}) {
        std::string damage = collisionFileDamageAt(*path);
        if (!damage.empty()) return failMerge(merge, damage + ": the files are not merged (mend or replace it)");
    }
    CollisionMap result;
    if (!loadCollisionFile(merge.ours, result, false, reason)) return failMerge(merge, reason);
    CollisionRecordReader base, theirs;
    if (!openCollisionRecordFile(base, merge.base, reason) || !openCollisionRecordFile(theirs, merge.theirs, reason)) {
        closeCollisionRecords(base);
        return failMerge(merge, reason);
    }
    CollisionMergeReport report;
    report.limit = merge.limit;
    report.choice = merge.choice;
    mergeCollisionRecords(base, result, theirs, report);
    closeCollisionRecords(base);
    closeCollisionRecords(theirs);
    if (report.wholeFile) {
        if (!copyFile(merge, merge.ours, reason)) return failMerge(merge, reason);
    } else {
        WriteOutcome outcome;
        if (!writeCollisionResult(result, merge.out, outcome)) return failedMergeWrite(merge, outcome);
    }
    printCollisionReport(merge, report);
    return report.wholeFile || report.unsettledCount ? ExitProblems : ExitDone;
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
int mergeConfigFiles(const FileMerge& merge)
{
    ConfigText base, ours, theirs;
    std::string reason;
    if (!readConfigSide(merge.base, true, base, reason) || !readConfigSide(merge.ours, false, ours, reason) ||
        !readConfigSide(merge.theirs, false, theirs, reason))
        return failMerge(merge, reason);
    ConfigMergeReport report;
    report.choice = merge.choice;
    std::string text;
    if (isUnmergedConfigText(base.text)) {
        // git's base of a criss-cross merge that marked it: nothing of it is a common ancestor
        report.conflicts.push_back(std::string("the whole file: ") + UnmergedBaseReason);
        if (!isPreference(report.choice)) ++report.unsettledCount;
        text = takesTheirs(report.choice) ? theirs.text : ours.text;
    } else {
        text = mergeMapConfigTexts(base, ours, theirs, report);
    }
    // the marked base differs from both sides, so the merge after it reports what the bases disagree on
    bool marked = merge.choice == ConflictChoice::MarkUnmerged && !report.conflicts.empty();
    if (marked) text = UnmergedConfigLine + text;
    WriteOutcome outcome;
    if (!writeWholeFile(merge.out, std::vector<unsigned char>(text.begin(), text.end()), &outcome))
        return failedMergeWrite(merge, outcome);
    for (const std::string& conflict : report.conflicts)
        std::fprintf(stderr, "%s: %s: %s; %s\n", merge.label.c_str(), conflictWord(merge.choice), conflict.c_str(),
                     choiceText(merge.choice));
    return report.unsettledCount && !marked ? ExitProblems : ExitDone;
}

bool isConfigPath(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == MapConfigFileName;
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

int mergeFiles(FileMerge merge, MapFileKind kind)
{
    std::string pointer = lfsPointerSide(merge);
    if (!pointer.empty()) return failCommand("merge", pointer);
    if (isConfigPath(merge.label)) return mergeConfigFiles(merge);
    if (kind == MapFileKind::Unknown) kind = mapFileKindByHeader(merge.ours);
    merge.maxBytes = kind == MapFileKind::Tiles ? MaxTileMapFileBytes : MaxCollisionFileBytes;
    if (kind == MapFileKind::Tiles) return mergeTileFiles(merge);
    if (kind == MapFileKind::Collision) return mergeCollisionFiles(merge);
    return failMerge(merge, merge.label + ": neither a TileMap.mpt nor a ColMap.mpc (by its name or its size)");
}

// --prefer's side into choice; false for a value that names no side.
bool readPreference(const CommandLine& line, ConflictChoice& choice)
{
    std::string side = optionValue(line, "--prefer", "");
    if (side.empty()) return true;
    if (side != "ours" && side != "theirs") return false;
    choice = side == "ours" ? ConflictChoice::PreferOurs : ConflictChoice::PreferTheirs;
    return true;
}

const char* const PreferRefusal = "--prefer takes ours or theirs";

} // namespace

int runMerge(const CommandLine& line)
{
    FileMerge merge{line.positional[0], line.positional[1], line.positional[2], line.positional[3], line.positional[3],
                    static_cast<std::size_t>(countOptionValue(line, "--limit", 100))};
    if (!readPreference(line, merge.choice)) return failCommand("merge", PreferRefusal);
    MapFileKind kind = MapFileKind::Unknown;
    for (const std::string& path : line.positional) {
        if (kind == MapFileKind::Unknown) kind = mapFileKindByName(path);
    }
    // held until the result is written: an editor open on the map would save over it, or it over the editor's work
    FolderLock lock;
    std::string reason;
    if (!lockFolderOfFile(merge.out, lock, reason)) return failCommand("merge", reason);
    int status = mergeFiles(merge, kind);
    unlockFolder(lock);
    return status;
}

int mergeGitVersions(const std::string& base, const std::string& ours, const std::string& theirs,
                     const std::string& path, std::size_t limit, ConflictChoice choice)
{
    FileMerge merge{base, ours, theirs, ours, path, limit, true};
    merge.choice = choice;
    return mergeFiles(merge, mapFileKindByName(path));
}

int runGitMerge(const CommandLine& line)
{
    const std::vector<std::string>& p = line.positional;
    std::size_t limit = static_cast<std::size_t>(countOptionValue(line, "--limit", 100));
    ConflictChoice choice = ConflictChoice::Ours;
    if (!readPreference(line, choice)) return failCommand("git-merge", PreferRefusal);
    bool virtualBase = hasFlag(line, "--virtual-base");
    if (virtualBase && choice != ConflictChoice::Ours)
        return failCommand("git-merge", "--virtual-base marks every conflict, so it takes no --prefer");
    if (virtualBase) choice = ConflictChoice::MarkUnmerged;
    // git writes the result over PATH itself, lock or not; an editor open on the map merges its session onto what
    // git wrote when it saves, so the user is only told, and the lock keeps other writers out meanwhile
    FolderLock lock;
    std::string reason;
    if (!lockFolderOfFile(p[3], lock, reason)) {
        bool busy = reason.find(std::string(" ") + FolderBusyProblem) != std::string::npos;
        std::fprintf(stderr, "maptool git-merge: warning: %s%s\n", reason.c_str(),
                     busy ? "; its save merges its edits onto this merge" : "");
    }
    // git's base of the merge bases is no merge of the user's: its marks show in the merge that follows
    if (virtualBase) {
        int status = mergeGitVersions(p[0], p[1], p[2], p[3], limit, choice);
        unlockFolder(lock);
        return status;
    }
    // the list stays findable after the merge: maptool conflicts shows it again
    int status = mergeKeepingConflicts(p[3], p[2], [&] { return mergeGitVersions(p[0], p[1], p[2], p[3], limit, choice); });
    unlockFolder(lock);
    return status;
}
