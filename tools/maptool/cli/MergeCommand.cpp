// maptool merge and git-merge: three versions of one map file merged by the map's own rules into a fourth.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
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
    return takesTheirs(choice) ? "took theirs" : "kept ours";
}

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

// Sizes that cannot be merged cell by cell (both sides resized differently, or both added the file at different
// sizes): the whole file of one side is kept, ours unless theirs is preferred.
int mergeWholeTileFile(const FileMerge& merge, const MapConfig& ours, const MapConfig& theirs, const std::string& why)
{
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

// Why a side's resize cannot be merged cell by cell: its cells moved against base's, as a resize about another
// anchor than the top-left corner moves them; empty when they stayed in place (or base is no ancestor).
std::string movedCells(const FileMerge& merge, const MapConfig& base, const MapConfig& side, const std::string& path,
                       const char* name)
{
    if (tileSizeOf(base) == tileSizeOf(side)) return "";
    LayerReader baseLayers, sideLayers;
    openTileRowReader(baseLayers.rows, merge.base, base);
    openTileRowReader(sideLayers.rows, path, side);
    CellShift shift = resizeShift(tileSizeOf(base), tileSizeOf(side), [&](int) { return nextLayer(baseLayers); },
                                  [&](int) { return nextLayer(sideLayers); });
    closeTileRowReader(baseLayers.rows);
    closeTileRowReader(sideLayers.rows);
    if (shift == CellShift{0, 0}) return "";
    return std::string(name) + "' resize from " + sizeText(base) + " to " + sizeText(side) + " moved the cells by (" +
           std::to_string(shift.dx) + ", " + std::to_string(shift.dy) + "), not keeping the top-left corner, so "
           "they cannot be merged cell by cell: merge before such a resize, or resize the other side alike";
}

void printTileConflicts(const FileMerge& merge, const TileMergeReport& report, const MapConfig& size)
{
    for (const TileConflict& c : report.conflicts) {
        std::string codes = "base " + codeText(c.base) + ", ours " + codeText(c.ours) + ", theirs " + codeText(c.theirs);
        if (!c.outside) {
            std::fprintf(stderr, "%s: conflict: %s cell (%d, %d): %s; %s\n", merge.label.c_str(),
                         TileLayerNames[c.layer], c.x, c.y, codes.c_str(), choiceText(merge.choice));
            continue;
        }
        const char* painter = c.ours != c.base ? "ours" : "theirs";
        std::fprintf(stderr, "%s: conflict: %s cell (%d, %d): %s; %s painted it outside the merged %s map, which "
                     "has no such cell\n", merge.label.c_str(), TileLayerNames[c.layer], c.x, c.y, codes.c_str(),
                     painter, sizeText(size).c_str());
    }
    printMore(merge, report.conflictCount, report.conflicts.size(), "conflicting cells", stderr);
}

// The merge cell by cell into a map of result's size: all three streamed, the merged rows written as they come, so
// that no map is held. An empty base path reads as a map of empty cells.
int mergeTileCells(const FileMerge& merge, const std::string& basePath, const MapConfig& base, const MapConfig& ours,
                   const MapConfig& theirs, const MapConfig& result)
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
    else mergeResizedTileRows(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), baseFetch, oursFetch,
                              theirsFetch, write, report);
    for (TileRowReader* reader : {&baseRows, &oursRows, &theirsRows}) closeTileRowReader(*reader);
    if (!opened || !closeFileWriter(writer)) return failedMergeWrite(merge, writer.outcome);
    if (!sameSizes) noteMergedSize(merge, result);
    printTileConflicts(merge, report, result);
    return report.unsettledCount ? ExitProblems : ExitDone;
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
    TileSize mergedSize{};
    std::string refusal;
    if (!mergedTileSize(tileSizeOf(base), tileSizeOf(ours), tileSizeOf(theirs), mergedSize, refusal))
        return mergeWholeTileFile(merge, ours, theirs, refusal);
    // a side left as base had it yields to the other whole, whatever its resize did to the cells
    std::string whole = noAncestor || oneSize(base, ours, theirs) ? "" : resizedSideAlone(merge);
    if (!whole.empty() && !copyFile(merge, whole, reason)) return failMerge(merge, reason);
    if (!whole.empty()) return noteMergedSize(merge, whole == merge.ours ? ours : theirs), ExitDone;
    if (!noAncestor) {
        std::string moved = movedCells(merge, base, ours, merge.ours, "ours");
        if (moved.empty()) moved = movedCells(merge, base, theirs, merge.theirs, "theirs");
        if (!moved.empty()) return mergeWholeTileFile(merge, ours, theirs, moved);
    }
    MapConfig result = ours;
    result.width = mergedSize.width;
    result.height = mergedSize.height;
    return mergeTileCells(merge, noAncestor ? std::string() : merge.base, base, ours, theirs, result);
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
        std::fprintf(stderr, "%s: conflict: %s; %s\n", label, conflict.c_str(), taken);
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
    std::string text = mergeMapConfigTexts(base, ours, theirs, report);
    WriteOutcome outcome;
    if (!writeWholeFile(merge.out, std::vector<unsigned char>(text.begin(), text.end()), &outcome))
        return failedMergeWrite(merge, outcome);
    for (const std::string& conflict : report.conflicts)
        std::fprintf(stderr, "%s: conflict: %s; %s\n", merge.label.c_str(), conflict.c_str(), choiceText(merge.choice));
    return report.unsettledCount ? ExitProblems : ExitDone;
}

bool isConfigPath(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == MapConfigFileName;
}

int mergeFiles(FileMerge merge, MapFileKind kind)
{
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
    return mergeFiles(merge, kind);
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
    // git writes the result over PATH itself, lock or not; an editor open on the map merges its session onto what
    // git wrote when it saves, so the user is only told, and the lock keeps other writers out meanwhile
    FolderLock lock;
    std::string reason;
    if (!lockFolderOfFile(p[3], lock, reason))
        std::fprintf(stderr, "maptool git-merge: warning: %s; its save merges its edits onto this merge\n", reason.c_str());
    // the list stays findable after the merge: maptool conflicts shows it again
    return mergeKeepingConflicts(p[3], p[2], [&] { return mergeGitVersions(p[0], p[1], p[2], p[3], limit, choice); });
}
