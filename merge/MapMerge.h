// Three-way merges of the two binary map files: tile layers cell by cell, collision maps record by record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/CollisionRecordReader.h"
#include "tiles/CellShift.h"
#include "tiles/TileMap.h"
#include "tiles/TileRowReader.h"

// What a conflict takes: ours, left for the user to judge (the default); the side the user prefers, which
// settles it while both sides' clean edits are kept; or neither side, marked unmerged in the result: for the base
// git builds by merging the merge bases of a criss-cross merge, so that the merge after it sees both sides
// changed what the bases disagree on, and reports it.
enum class ConflictChoice { Ours, PreferOurs, PreferTheirs, MarkUnmerged };

// True when choice settles a conflict by taking theirs.
inline bool takesTheirs(ConflictChoice choice) { return choice == ConflictChoice::PreferTheirs; }

// True when choice settles a conflict by taking the side the user prefers.
inline bool isPreference(ConflictChoice choice)
{
    return choice == ConflictChoice::PreferOurs || choice == ConflictChoice::PreferTheirs;
}

// The code of a cell that ConflictChoice::MarkUnmerged marked: no tile set can name it (its set number is
// negative), so the code of any side's cell differs from it. A foreign file's cell of this code in a base reads
// as marked.
constexpr std::int16_t UnmergedCellCode = INT16_MIN;

// The kind of a shape that ConflictChoice::MarkUnmerged marked, its points and reserved fields kept: no kind the
// editor has, so any side's shape on those places differs from it.
constexpr std::int32_t UnmergedShapeKind = INT32_MIN;

// A cell changed differently on both sides, with its three codes; the result takes the side the choice names.
// outside: the cell lies outside the merged map (cut off by the other side's shrink), and the result has no such
// cell; its side is whichever of ours and theirs differs from base there.
struct TileConflict {
    int layer;
    int x;
    int y;
    int base;
    int ours;
    int theirs;
    bool outside = false;
};

// Invariant: conflictCount counts every conflicting cell and conflicts lists the first limit of them in file order;
// unsettledCount counts those the choice did not settle (all of them for ConflictChoice::Ours; for a preference,
// cells the preferred side painted outside the merged map; for a mark, every cell outside it, which the result
// cannot hold marked); takenFromTheirs counts the cells that took their side's
// code. wholeFile is set (with its reason) when the maps could not be merged cell by cell: then the result is ours
// as it was.
struct TileMergeReport {
    std::size_t limit = 100;
    ConflictChoice choice = ConflictChoice::Ours;
    long long unsettledCount = 0;
    bool wholeFile = false;
    std::string wholeFileReason;
    long long conflictCount = 0;
    std::vector<TileConflict> conflicts;
    long long takenFromTheirs = 0;
};

// Receives each merged row in file order; the row is valid only during the call.
using TileRowSink = std::function<void(const std::int16_t* row)>;

// Merges three maps of one size, each fetched row by row in file order, and hands every merged row to out: a cell
// changed on one side only takes that side, one changed alike on both that value, one changed differently a
// conflict that takes the side report.choice names. No map need be held whole.
void mergeTileRows(int width, int height, const TileRowFetch& baseRows, const TileRowFetch& oursRows,
                   const TileRowFetch& theirsRows, const TileRowSink& out, TileMergeReport& report);

// mergeTileRows over maps in memory, the result in ours; maps of different sizes are a whole-file conflict.
void mergeTileMaps(const TileMap& base, TileMap& ours, const TileMap& theirs, TileMergeReport& report);

// The size of a tile map, as its header gives it.
struct TileSize {
    int width;
    int height;
};

inline bool operator==(TileSize a, TileSize b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(TileSize a, TileSize b) { return !(a == b); }

// The size of the merge of maps of these sizes: the size of the side that resized, or the one size both resized
// to. False, with reason naming both sizes, when both sides resized differently.
bool mergedTileSize(TileSize base, TileSize ours, TileSize theirs, TileSize& merged, std::string& reason);


// True when every cell of the map of width x height, fetched row by row in file order, is UnmergedCellCode: the
// mark of a whole file that git's merge bases of it could not be merged into (both resized differently).
bool allCellsUnmerged(int width, int height, const TileRowFetch& rows);

// Hands out one whole layer of a map, width * height cells row by row, valid until the next call; layers are
// asked for in order.
using TileLayerFetch = std::function<const std::int16_t*(int layer)>;

// Where a resize put base's cells, as the cells tell it. told: one shift fits them best; otherwise several fit
// alike (a blank map, or one painted alike all over) and shift is the top-left corner's when it is among them.
// blankBase: every cell of base is empty, so that wherever base is placed it is the same.
struct ShiftJudgement {
    CellShift shift;
    bool told;
    bool blankBase = false;
};

// Where the resize from base's size to resized's put base's cells, judged by the cells themselves: of the shifts
// that the nine anchors give (a centre rounded either way), the one under which the resized map's cells differ
// least from base's over the cells both hold, the top-left corner kept ({0, 0}) on a tie, so that a blank or
// repainted map counts as kept in place.
ShiftJudgement resizeShift(TileSize base, TileSize resized, const TileLayerFetch& baseLayers,
                           const TileLayerFetch& resizedLayers);

// Where each side lies in the merged map: a side's cell (x, y) is the merged map's (x + dx, y + dy).
struct TilePlacement {
    CellShift base;
    CellShift ours;
    CellShift theirs;
};

// Merges three maps whose sizes may differ, every change of size keeping the top-left corner where it was (cell
// (x, y) is the same place in all three), into a map of mergedTileSize, handed row by row to out. A cell a side
// does not hold is, for that side, as base has it (empty where base has none): so a side that grew adds its cells
// and a side that shrank drops the cells it cut off. A cell the other side changed outside the merged map is a
// conflict with outside set. Each side is fetched row by row in its own file order. False (nothing handed out,
// report.wholeFile set) when mergedTileSize refuses the sizes.
bool mergeResizedTileRows(TileSize base, TileSize ours, TileSize theirs, const TileRowFetch& baseRows,
                          const TileRowFetch& oursRows, const TileRowFetch& theirsRows, const TileRowSink& out,
                          TileMergeReport& report);

// mergeResizedTileRows with the sides placed by at, as resizes about other anchors place them: the side that did
// not resize and base lie where the resize moved base's cells. A cut-off conflict gives its cell in base's places.
bool mergePlacedTileRows(TileSize base, TileSize ours, TileSize theirs, TilePlacement at, const TileRowFetch& baseRows,
                         const TileRowFetch& oursRows, const TileRowFetch& theirsRows, const TileRowSink& out,
                         TileMergeReport& report);


// A shape of theirs appended to the result under another number.
struct Renumbering {
    int theirs;
    int result;
};

// Invariant: each count counts every event and its list holds the first limit of them. conflicts and notes are
// lines of text; a conflict takes the side the choice names (ours unless theirs is preferred), a note says what
// was left out by the editor's rules (a duplicate, a segment whose ends became one point). unsettledCount counts
// the conflicts the choice did not settle: all of them for ConflictChoice::Ours; for a preference, a shape of
// theirs that names a point theirs lacks; for a mark, those besides a shape ours holds (a point moved, a shape
// ours lacks), which keep ours. wholeFile as for tiles: set when the sides moved their points by different shifts.
struct CollisionMergeReport {
    std::size_t limit = 100;
    ConflictChoice choice = ConflictChoice::Ours;
    long long unsettledCount = 0;
    bool wholeFile = false;
    std::string wholeFileReason;
    long long conflictCount = 0;
    std::vector<std::string> conflicts;
    long long noteCount = 0;
    std::vector<std::string> notes;
    long long renumberedCount = 0;
    std::vector<Renumbering> renumbered;
    long long shapesAppended = 0;
    long long pointsAppended = 0;
};

// Merges base and theirs, read record by record, into ours in place. A base shape is found on each side by its
// kind, the places of its points and its reserved fields, under its own number or another; a side that removed it
// or lacks it (taken out at the end) removes it, a change on one side only is taken, and two different changes (a
// removal among them) are a conflict that takes the side report.choice names. Ours' points never move, but for
// one numbered alike that all three put at different places: a conflict, moved to theirs' place when theirs is
// preferred. Ours' other records stay as they are; theirs' other shapes follow them with the editor's rules:
// points found among the result's or added, duplicates of a shape already there and zero-length segments left
// out, reserved fields carried. A side that moved every point alike (commonPointShift) resized: base and the other
// side are moved with it first, ours' points in the result among them, and a note says so; both sides moved
// differently is a whole-file conflict, ours left as it was. A shape one side removed whose points the other
// moved (by number, after that) is a conflict.
void mergeCollisionRecords(CollisionRecordReader& base, CollisionMap& ours, CollisionRecordReader& theirs,
                           CollisionMergeReport& report);

// mergeCollisionRecords over maps in memory.
void mergeCollisionMaps(const CollisionMap& base, CollisionMap& ours, const CollisionMap& theirs,
                        CollisionMergeReport& report);
