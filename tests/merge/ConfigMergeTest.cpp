// Map.cfg's values merged three-way: the name and the size each one value, conflicts taking the chosen side.
#include <gtest/gtest.h>

#include "merge/ConfigMerge.h"

namespace {

struct ConfigMergeCase {
    const char* name;
    MapConfig ours, theirs;
    ConflictChoice choice;
    MapConfig result;
    std::size_t conflicts;
    long long unsettled;
};

const MapConfig Base = {"Level", 16, 8};

const ConfigMergeCase ConfigMergeCases[] = {
    {"RenameBesideResize", {"Cave", 16, 8}, {"Level", 32, 8}, ConflictChoice::Ours, {"Cave", 32, 8}, 0, 0},
    {"ResizedAlike", {"Level", 32, 16}, {"Level", 32, 16}, ConflictChoice::Ours, {"Level", 32, 16}, 0, 0},
    // a width from one side and a height from the other would be a size neither side's tiles have
    {"ResizedDifferentlyKeepsOursWhole", {"Level", 32, 8}, {"Level", 16, 16}, ConflictChoice::Ours, {"Level", 32, 8},
     1, 1},
    {"ResizedDifferentlyTheirsPreferred", {"Level", 32, 8}, {"Level", 16, 16}, ConflictChoice::PreferTheirs,
     {"Level", 16, 16}, 1, 0},
    {"RenamedDifferentlyOursPreferred", {"Cave", 16, 8}, {"Hill", 64, 8}, ConflictChoice::PreferOurs, {"Cave", 64, 8},
     1, 0},
};

class ConfigMerges : public testing::TestWithParam<ConfigMergeCase> {};

TEST_P(ConfigMerges, TakeEachValueByTheThreeWayRule)
{
    const ConfigMergeCase& c = GetParam();
    ConfigMergeReport report;
    report.choice = c.choice;
    MapConfig result = mergeMapConfigs(Base, c.ours, c.theirs, report);
    EXPECT_EQ(result.name, c.result.name);
    EXPECT_EQ(result.width, c.result.width);
    EXPECT_EQ(result.height, c.result.height);
    EXPECT_EQ(report.conflicts.size(), c.conflicts);
    EXPECT_EQ(report.unsettledCount, c.unsettled);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigMerges, testing::ValuesIn(ConfigMergeCases),
                         [](const testing::TestParamInfo<ConfigMergeCase>& info) { return std::string(info.param.name); });

} // namespace
