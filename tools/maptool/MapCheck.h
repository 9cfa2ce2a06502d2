// Finding what the editor would refuse, lose or silently repair in the files of a map directory.
#pragma once
#include <cstddef>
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

// Checks the bytes of a tile file named file against map's size (from Map.cfg): a short header, a header of
// another size, too few or too many bytes, and cells that name no tile. sets is a table of TileSetTableSize
// entries; when it is null only codes outside tile set 0 count as naming no tile.
void checkTileBytes(CheckReport& report, const std::string& file, const TileMap& map, const unsigned char* bytes,
                    std::size_t size, TileSet* const* sets);

// Checks directory's Map.cfg, TileMap.mpt and ColMap.mpc; directory ends with a separator. A missing tile or
// collision file is no problem: the editor starts such a map empty.
void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets);

// "FILE: RECORD: message", with "warning: " before the message of a warning.
std::string checkLine(const CheckProblem& problem);

// The report as one JSON object: {"errors": N, "warnings": N, "problems": [{file, record, severity, message}]}.
std::string checkJson(const CheckReport& report);
