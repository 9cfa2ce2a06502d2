// A TileMap.mpt read row by row in file order, as the editor's loader reads it, so that no map need be held whole.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tiles/MapConfig.h"

// Hands out row y of layer, width cells in file order, valid until the next call.
using TileRowFetch = std::function<const std::int16_t*(int layer, int y)>;

// The cells of one tile file in the order the file holds them: every row of layer 0 from the top, then layer 1,
// 2 and 3, read as the editor reads them (the size from config, cells past the end of the file empty, a cell cut
// after its first byte keeps that byte as its low byte). Rows are read a block of about 1 MiB at a time.
// Invariant: block holds blockRows rows of config.width cells, of which the rows from nextRow on are still to be
// handed out; file is null when the file is missing or ended, and every row after the last block is empty. The
// reader closes file only when ownsFile; else it leaves it open to its owner.
struct TileRowReader {
    MapConfig config;
    std::FILE* file = nullptr;
    bool ownsFile = true;
    std::vector<std::int16_t> block;
    int blockRows = 0;
    int nextRow = 0;
};

// Opens path for reading with config's size; a missing file reads as an empty map. False only when config is
// unusable.
bool openTileRowReader(TileRowReader& reader, const std::string& path, const MapConfig& config);

// openTileRowReader on a tile file its caller holds open (null: a missing file), read from its start; the reader
// leaves it open. False only when config is unusable.
bool startTileRowReader(TileRowReader& reader, std::FILE* file, const MapConfig& config);

// The next row in file order; width cells, valid until the next call.
const std::int16_t* nextTileRow(TileRowReader& reader);

// Passes over the next rows rows in file order without reading them, as if nextTileRow had handed them out.
void skipTileRows(TileRowReader& reader, long long rows);

// Closes the file, or lets go of it when the reader does not own it.
void closeTileRowReader(TileRowReader& reader);
