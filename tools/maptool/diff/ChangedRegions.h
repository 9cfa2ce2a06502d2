// Changed cells gathered into regions, row by row: the bounding boxes of their 4-connected groups.
#pragma once
#include <cstddef>
#include <vector>

// A rectangle of cells, bounds included, and the number of changed cells inside it.
struct CellRegion {
    int left;
    int top;
    int right;
    int bottom;
    long long cells;
};

// Invariant: open holds one entry per region that reaches the row last ended, and runs lists that row's runs of
// changed cells left to right, each with the index of its region in open. kept holds the closed regions that come
// first by (top, left), at most keep of them once finishRegions ran; count counts every closed region.
struct RegionTracker {
    struct Run {
        int left;
        int right;
        int region;
    };
    struct Open {
        CellRegion box;
        int parent;
    };
    std::size_t keep = 20;
    int row = -1;
    std::vector<Open> open;
    std::vector<Run> runs;
    std::vector<Run> nextRuns;
    std::vector<CellRegion> kept;
    long long count = 0;
};

// Starts row y, which must follow the row before it (rows may be skipped: a skipped row has no changed cell).
void beginRegionRow(RegionTracker& tracker, int y);

// Adds the changed cells left to right of the current row; runs must come left to right and must not touch.
void addRegionRun(RegionTracker& tracker, int left, int right);

// Ends the current row: regions that no run of it continues are closed.
void endRegionRow(RegionTracker& tracker);

// Closes every region still open and leaves in kept the first keep regions by top, then left.
void finishRegions(RegionTracker& tracker);
