// The lines of a merge's report: what it did on one stream, its conflicts on the other, as maptool prints them.
#include "tools/maptool/mapmerge/MergeReportText.h"

#include <cstdio>
#include <cstdlib>

#include "tiles/TileCode.h"
#include "tiles/TileMapFile.h"

namespace {

// What the messages say a conflict took.
const char* choiceText(ConflictChoice choice)
{
    // Tested first because MarkUnmerged takes neither side; past this line it would be reported as
    // one of the two.
    if (choice == ConflictChoice::MarkUnmerged) return "marked unmerged for the merge to report";
    return takesTheirs(choice) ? "took theirs" : "kept ours";
}

// The word a conflict's line starts with: while git merges the merge bases, the difference is no conflict yet.
const char* conflictWord(ConflictChoice choice)
{
    return choice == ConflictChoice::MarkUnmerged ? "merge bases differ" : "conflict";
}

// Base's part of a cell conflict's line; a cell of git's base marked unmerged says so.
std::string baseCodeText(int code)
{
    // The marker is caught before codeText, so it is never printed as if it were a tile's code.
    return code == UnmergedCellCode ? "base: the merge bases differ" : "base " + codeText(code);
}

std::string sizeText(const MapConfig& c)
{
    // The qualifier is needed: inside this namespace the overload taking a MapConfig hides the
    // global one taking two numbers.
    return ::sizeText(c.width, c.height);
}

std::string shiftText(CellShift shift)
{
    return "(" + std::to_string(shift.dx) + ", " + std::to_string(shift.dy) + ")";
}

// Closes a list that may hold fewer entries than were counted: with total 120 and listed 100 it
// prints "20 more". When the two are equal it prints nothing, so callers need no check of their
// own.
void printMore(const std::string& label, long long total, std::size_t listed, const char* what, std::FILE* out)
{
    // The size is cast so that both the comparison and the subtraction stay signed.
    if (total > static_cast<long long>(listed))
        std::fprintf(out, "%s: %lld more %s\n", label.c_str(), total - static_cast<long long>(listed), what);
}

// One line per listed cell, then the count of those not listed. size is the merged map's and is
// used only for cells outside it. c.layer indexes TileLayerNames unchecked, so it must be a valid
// layer.
void printTileConflicts(const std::string& label, ConflictChoice choice, const TileMergeReport& report,
                        const MapConfig& size, std::FILE* err)
{
    for (const TileConflict& c : report.conflicts) {
        std::string codes = baseCodeText(c.base) + ", ours " + codeText(c.ours) + ", theirs " + codeText(c.theirs);
        // A cell inside the merged map ends its line with the side taken; one outside has no place
        // in the result, so its line gives that reason instead.
        if (!c.outside) {
            std::fprintf(err, "%s: %s: %s cell (%d, %d): %s; %s\n", label.c_str(), conflictWord(choice),
                         TileLayerNames[c.layer], c.x, c.y, codes.c_str(), choiceText(choice));
            continue;
        }
        // The painter is the side that differs from base, with ours tested first: base 5, ours 5,
        // theirs 9 names theirs.
        const char* painter = c.ours != c.base ? "ours" : "theirs";
        std::fprintf(err, "%s: %s: %s cell (%d, %d): %s; %s painted it outside the merged %s map, which "
                     "has no such cell\n", label.c_str(), conflictWord(choice), TileLayerNames[c.layer], c.x, c.y,
                     codes.c_str(), painter, sizeText(size).c_str());
    }
    printMore(label, report.conflictCount, report.conflicts.size(), "conflicting cells", err);
}

void printCollisionReport(const std::string& label, const CollisionMergeReport& report, std::FILE* out,
                          std::FILE* err)
{
    for (const Renumbering& r : report.renumbered)
        std::fprintf(out, "%s: theirs' shape %d is shape %d here\n", label.c_str(), r.theirs, r.result);
    printMore(label, report.renumberedCount, report.renumbered.size(), "renumbered shapes", out);
    for (const std::string& note : report.notes) std::fprintf(out, "%s: %s\n", label.c_str(), note.c_str());
    printMore(label, report.noteCount, report.notes.size(), "notes", out);
    // Pushes the buffered notes out before the first conflict line, so they stay ahead of it when
    // out and err reach the same terminal or file.
    std::fflush(out);
    // The choice comes from the collision report itself, not from the caller as it does for tile
    // cells.
    const char* taken = choiceText(report.choice);
    // The ending is fixed at "kept ours", whatever the choice. There is no return here, so any
    // single conflicts listed still follow.
    if (report.wholeFile) std::fprintf(err, "%s: conflict: the whole file: %s; kept ours\n", label.c_str(),
                                       report.wholeFileReason.c_str());
    for (const std::string& conflict : report.conflicts)
        std::fprintf(err, "%s: %s: %s; %s\n", label.c_str(), conflictWord(report.choice), conflict.c_str(), taken);
    printMore(label, report.conflictCount, report.conflicts.size(), "conflicts", err);
}

void printWholeTileConflict(const std::string& label, ConflictChoice choice, const WholeTileConflict& whole,
                            std::FILE* err)
{
    // A marked file has no side kept yet, so the line ends before the advice about sizes.
    if (whole.marked) {
        std::fprintf(err, "%s: %s: the whole file: %s; %s\n", label.c_str(), conflictWord(choice),
                     whole.why.c_str(), choiceText(choice));
        return;
    }
    // With theirsKept false, kept 100 by 80 and lost 120 by 80, the advice reads: take ours' map
    // config of 100 by 80, or take theirs' tile file of 120 by 80 and paint ours' changes again.
    const char* keptSide = whole.theirsKept ? "theirs" : "ours";
    const char* lostSide = whole.theirsKept ? "ours" : "theirs";
    // Map.cfg merges as text and may well take the other side's size: say which Map.cfg these tiles need
    std::fprintf(err, "%s: conflict: the whole file: %s; %s at %s, which needs a %s of %s: take %s' %s, or take "
                 "%s' %s of %s and paint %s' changes again\n",
                 label.c_str(), whole.why.c_str(), choiceText(choice), sizeText(whole.kept).c_str(),
                 MapConfigFileName, sizeText(whole.kept).c_str(), keptSide, MapConfigFileName, lostSide,
                 TileMapFileName, sizeText(whole.lost).c_str(), keptSide);
}

} // namespace

// Each part prints only when its flag or list says it has something: the size and shift notes,
// then tile cells, collision, config and the whole tile file. The parts are independent, so
// several can appear in one report.
void writeMergeReport(const std::string& label, ConflictChoice choice, const MapMergeReport& report, std::FILE* out,
                      std::FILE* err)
{
    if (report.sizeNoted) {
        std::fprintf(out, "%s: merged at %s, the size of the side that resized it; %s must give %s (maptool check says "
                    "when it does not)\n", label.c_str(), sizeText(report.mergedSize).c_str(), MapConfigFileName,
                    sizeText(report.mergedSize).c_str());
        std::fflush(out);
    }
    if (!(report.baseMoved == CellShift{0, 0}))
        std::fprintf(out, "%s: the resize moved base's cells by %s; the other side's changes moved with them\n",
                    label.c_str(), shiftText(report.baseMoved).c_str());
    // The merged size goes along because it is the boundary that outside cells are reported
    // against.
    if (report.cellsMerged) printTileConflicts(label, choice, report.tiles, report.mergedSize, err);
    if (report.collisionMerged) printCollisionReport(label, report.collision, out, err);
    for (const std::string& conflict : report.configConflicts)
        std::fprintf(err, "%s: %s: %s; %s\n", label.c_str(), conflictWord(choice), conflict.c_str(),
                     choiceText(choice));
    if (report.whole.present) printWholeTileConflict(label, choice, report.whole, err);
}

// Runs writeMergeReport into two memory streams and returns only what went to err, so this text
// cannot drift from what a merge prints. The notes are collected and dropped.
std::string mergeConflictText(const std::string& path, const MapMergeReport& report)
{
    // Both start null so that a stream that fails to open leaves a pointer that the test below and
    // free can handle.
    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    // Needs both streams, since the report writes to each; without either one the returned text is
    // empty.
    if (out && err) writeMergeReport(path, ConflictChoice::Ours, report, out, err);
    // Closing comes before reading: open_memstream sets the buffer pointer and size only on a
    // flush or close.
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    // Copied before the buffers are freed; they belong to this function once the streams are
    // closed.
    std::string text = errText ? std::string(errText, errSize) : std::string();
    std::free(outText);
    std::free(errText);
    return text;
}
