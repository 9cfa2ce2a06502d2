// Three-way merges of the two binary map files: tile layers cell by cell, collision maps record by record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/CollisionRecordReader.h"
#include "tiles/TileMap.h"
#include "tiles/TileRowReader.h"

// A cell changed differently on both sides, with its three codes; the result keeps ours.
struct TileConflict {
    int layer;
    int x;
    int y;
    int base;
    int ours;
    int theirs;
};

// Invariant: conflictCount counts every conflicting cell and conflicts lists the first limit of them in file order;
// takenFromTheirs counts the cells that took their side's code. wholeFile is set (with its reason) when the maps
// could not be merged cell by cell: then the result is ours as it was.
struct TileMergeReport {
    std::size_t limit = 100;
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
// conflict that keeps ours. No map need be held whole.
void mergeTileRows(int width, int height, const TileRowFetch& baseRows, const TileRowFetch& oursRows,
                   const TileRowFetch& theirsRows, const TileRowSink& out, TileMergeReport& report);

// mergeTileRows over maps in memory, the result in ours; maps of different sizes are a whole-file conflict.
void mergeTileMaps(const TileMap& base, TileMap& ours, const TileMap& theirs, TileMergeReport& report);

// A shape of theirs appended to the result under another number.
struct Renumbering {
    int theirs;
    int result;
};

// Invariant: each count counts every event and its list holds the first limit of them. conflicts and notes are
// lines of text; a conflict keeps ours, a note says what was left out by the editor's rules (a duplicate, a
// segment whose ends became one point). wholeFile as for tiles; the record merge never sets it.
struct CollisionMergeReport {
    std::size_t limit = 100;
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
// removal among them) are a conflict that keeps ours. Ours' points never move; one numbered alike that all three
// put at different places is a conflict. Ours' other records stay as they are; theirs' other shapes follow them
// with the editor's rules: points found among the result's or added, duplicates of a shape already there and
// zero-length segments left out, reserved fields carried.
void mergeCollisionRecords(CollisionRecordReader& base, CollisionMap& ours, CollisionRecordReader& theirs,
                           CollisionMergeReport& report);

// mergeCollisionRecords over maps in memory.
void mergeCollisionMaps(const CollisionMap& base, CollisionMap& ours, const CollisionMap& theirs,
                        CollisionMergeReport& report);
