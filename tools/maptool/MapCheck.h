// Finding what the editor would refuse, lose or silently repair in the files of a map directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tiles/TileMap.h"

struct TileSet;

// One finding. record names the place inside the file: "header", "file", "Width", "point 3", "shape 7",
// "B1 cell (4, 2)". Errors are what the editor refuses, cuts or cannot show; warnings are what it tolerates.
struct CheckProblem {
    std::string file;
    std::string record;
    std::string message;
    bool warning;
};

// Invariant: problems in the order found, file by file (Map.cfg, TileMap.mpt, ColMap.mpc) and record by record
// within a file; errors and warnings count them. One class of problem in one file lists at most
// CheckLinesPerClass records, followed by one line that counts the rest.
struct CheckReport {
    std::vector<CheckProblem> problems;
    int errors = 0;
    int warnings = 0;
};

// The most lines one class of problem of one file prints before its count of the rest.
constexpr int CheckLinesPerClass = 100;

// Checks the bytes of a collision file named file: header counts that do not fit, partial records, trailing bytes,
// shapes with point indices outside the list, zero-length segments, unknown kinds; duplicate points, duplicate
// shapes and unused points as warnings.
void checkCollisionBytes(CheckReport& report, const std::string& file, const unsigned char* bytes, std::size_t size);

// Checks the first bytes of a tile file named file, fileSize bytes long, against map's size (from Map.cfg): a short
// header, a header of another size (which the editor refuses), too few or too many bytes, and cells that name no
// tile. bytes holds the file's first size bytes, at least as many as the map needs when the file has them. sets
// is a table of TileSetTableSize entries; when it is null only codes outside tile set 0 count as naming no tile.
void checkTileBytes(CheckReport& report, const std::string& file, const TileMap& map, const unsigned char* bytes,
                    std::size_t size, std::uint64_t fileSize, TileSet* const* sets);

// What a leftover temporary file of a cut-short save is reported with, as a warning of record "file".
constexpr const char* LeftoverMessage =
    "a save that was cut short left this temporary file; it is not part of the map and can be deleted";

// Checks directory's Map.cfg, TileMap.mpt and ColMap.mpc, and lists the temporary files that cut-short saves left
// there; directory ends with a separator. A missing tile or collision file is no problem: the editor starts such
// a map empty. A file that is there but cannot be read as one (a FIFO, a folder, unreadable, too large) is an
// error of record "file", with the reason the editor gives.
void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets);

// "FILE: RECORD: message", with "warning: " before the message of a warning.
std::string checkLine(const CheckProblem& problem);

// The report as one JSON object: {"errors": N, "warnings": N, "problems": [{file, record, severity, message}]}.
std::string checkJson(const CheckReport& report);
