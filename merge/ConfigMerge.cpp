// Map.cfg's values merged three-way: the name, and the size as one value.
#include "merge/ConfigMerge.h"

namespace {

std::string sizeOf(const MapConfig& config)
{
    return std::to_string(config.width) + " x " + std::to_string(config.height);
}

// Three-way on one value of the three configs, told apart by text; true when the result takes theirs.
bool takeTheirs(const std::string& what, const std::string& base, const std::string& ours, const std::string& theirs,
                ConfigMergeReport& report)
{
    if (theirs == base || ours == theirs) return false;
    if (ours == base) return true;
    report.conflicts.push_back(what + ": base " + base + ", ours " + ours + ", theirs " + theirs);
    if (!isPreference(report.choice)) ++report.unsettledCount;
    return takesTheirs(report.choice);
}

} // namespace

MapConfig mergeMapConfigs(const MapConfig& base, const MapConfig& ours, const MapConfig& theirs,
                          ConfigMergeReport& report)
{
    MapConfig result = ours;
    if (takeTheirs("Name", base.name, ours.name, theirs.name, report)) result.name = theirs.name;
    if (takeTheirs("size", sizeOf(base), sizeOf(ours), sizeOf(theirs), report)) {
        result.width = theirs.width;
        result.height = theirs.height;
    }
    return result;
}
