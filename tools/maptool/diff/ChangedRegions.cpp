// Streaming connected components over runs of changed cells: memory in proportion to one row, time to the runs.
#include "tools/maptool/diff/ChangedRegions.h"

#include <algorithm>

namespace {

int rootOf(RegionTracker& tracker, int index)
{
    while (tracker.open[index].parent != index) {
        int parent = tracker.open[index].parent;
        tracker.open[index].parent = tracker.open[parent].parent;
        index = parent;
    }
    return index;
}

void growBox(CellRegion& box, const CellRegion& other)
{
    box.left = std::min(box.left, other.left);
    box.top = std::min(box.top, other.top);
    box.right = std::max(box.right, other.right);
    box.bottom = std::max(box.bottom, other.bottom);
    box.cells += other.cells;
}

// Joins two regions into the one with the lower index.
int joinRegions(RegionTracker& tracker, int a, int b)
{
    a = rootOf(tracker, a);
    b = rootOf(tracker, b);
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    growBox(tracker.open[a].box, tracker.open[b].box);
    tracker.open[b].parent = a;
    return a;
}

bool comesFirst(const CellRegion& a, const CellRegion& b)
{
    return a.top != b.top ? a.top < b.top : a.left < b.left;
}

// Keeps the first keep regions; trimmed only now and then so that closing stays linear.
void trimKept(RegionTracker& tracker)
{
    if (tracker.kept.size() <= tracker.keep) return;
    std::nth_element(tracker.kept.begin(), tracker.kept.begin() + tracker.keep, tracker.kept.end(), comesFirst);
    tracker.kept.resize(tracker.keep);
}

void closeRegion(RegionTracker& tracker, const CellRegion& box)
{
    ++tracker.count;
    if (tracker.keep == 0) return;
    tracker.kept.push_back(box);
    if (tracker.kept.size() >= 2 * tracker.keep + 64) trimKept(tracker);
}

// Closes the regions of the row before that no run continues, and renumbers the live ones from 0.
void closeUnreached(RegionTracker& tracker, std::size_t earlierRegions)
{
    std::vector<int> renumbered(tracker.open.size(), -1);
    std::vector<RegionTracker::Open> live;
    for (RegionTracker::Run& run : tracker.nextRuns) {
        int root = rootOf(tracker, run.region);
        if (renumbered[root] < 0) {
            renumbered[root] = static_cast<int>(live.size());
            live.push_back({tracker.open[root].box, static_cast<int>(live.size())});
        }
        run.region = renumbered[root];
    }
    for (std::size_t i = 0; i < earlierRegions; ++i) {
        if (tracker.open[i].parent == static_cast<int>(i) && renumbered[i] < 0) closeRegion(tracker, tracker.open[i].box);
    }
    tracker.open.swap(live);
    tracker.runs.swap(tracker.nextRuns);
    tracker.nextRuns.clear();
}

} // namespace

void beginRegionRow(RegionTracker& tracker, int y)
{
    // a row skipped: nothing continues the regions of the row before it
    if (tracker.row >= 0 && y > tracker.row + 1 && !tracker.runs.empty()) {
        tracker.nextRuns.clear();
        closeUnreached(tracker, tracker.open.size());
    }
    tracker.row = y;
    tracker.nextRuns.clear();
}

void addRegionRun(RegionTracker& tracker, int left, int right)
{
    int y = tracker.row;
    int region = static_cast<int>(tracker.open.size());
    tracker.open.push_back({{left, y, right, y, static_cast<long long>(right) - left + 1}, region});
    // the runs above that overlap this one: they come left to right, so the scan starts where the last one stopped
    const std::vector<RegionTracker::Run>& above = tracker.runs;
    auto first = std::lower_bound(above.begin(), above.end(), left,
                                  [](const RegionTracker::Run& run, int x) { return run.right < x; });
    for (auto run = first; run != above.end() && run->left <= right; ++run) region = joinRegions(tracker, region, run->region);
    tracker.nextRuns.push_back({left, right, region});
}

void endRegionRow(RegionTracker& tracker)
{
    std::size_t earlier = 0;
    // the regions of the row before are those that were open when this row began: indices below the first new one
    for (const RegionTracker::Run& run : tracker.runs) earlier = std::max<std::size_t>(earlier, run.region + 1);
    closeUnreached(tracker, earlier);
}

void finishRegions(RegionTracker& tracker)
{
    for (std::size_t i = 0; i < tracker.open.size(); ++i) {
        if (tracker.open[i].parent == static_cast<int>(i)) closeRegion(tracker, tracker.open[i].box);
    }
    tracker.open.clear();
    tracker.runs.clear();
    trimKept(tracker);
    std::sort(tracker.kept.begin(), tracker.kept.end(), comesFirst);
}
