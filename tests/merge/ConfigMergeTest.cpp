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

// Three Map.cfg files as a team writes them, and the one text their merge must give byte for byte.
struct TextMergeCase {
    const char* name;
    const char* base;
    const char* ours;
    const char* theirs;
    ConflictChoice choice;
    const char* result;
    std::size_t conflicts;
};

const char* const TeamBase = "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = theme.ogg\n";

const TextMergeCase TextMergeCases[] = {
    // the rename's line and the resize's next to it, which a line merge of text would call one conflict
    {"RenameBesideResizeKeepsMusic", TeamBase, "# first level\nName = Cave\nWidth = 16\nHeight = 8\nMusic = theme.ogg\n",
     "# first level\nName = Level\nWidth = 32\nHeight = 8\nMusic = theme.ogg\n", ConflictChoice::Ours,
     "# first level\nName = Cave\nWidth = 32\nHeight = 8\nMusic = theme.ogg\n", 0},
    {"OtherLinesOfBothSidesTaken", TeamBase, "# the first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = theme.ogg\n",
     "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = cave.ogg\nSky = 3\n", ConflictChoice::Ours,
     "# the first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = cave.ogg\nSky = 3\n", 0},
    {"MarkAndCrlfKept", "\xEF\xBB\xBFName = Level\r\nWidth = 16\r\nHeight = 8\r\n; tools\r\n",
     "\xEF\xBB\xBFName = Cave\r\nWidth = 16\r\nHeight = 8\r\n; tools\r\n",
     "\xEF\xBB\xBFName = Level\r\nWidth = 16\r\nHeight = 16\r\n; tools\r\n", ConflictChoice::Ours,
     "\xEF\xBB\xBFName = Cave\r\nWidth = 16\r\nHeight = 16\r\n; tools\r\n", 0},
    {"ALineChangedDifferentlyKeepsOurs", TeamBase, "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = cave.ogg\n",
     "# first level\nName = Hill\nWidth = 16\nHeight = 8\nMusic = hill.ogg\n", ConflictChoice::Ours,
     "# first level\nName = Hill\nWidth = 16\nHeight = 8\nMusic = cave.ogg\n", 1},
    {"ALineChangedDifferentlyTheirsPreferred", TeamBase,
     "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = cave.ogg\n",
     "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = hill.ogg\n", ConflictChoice::PreferTheirs,
     "# first level\nName = Level\nWidth = 16\nHeight = 8\nMusic = hill.ogg\n", 1},
    // a width from one side and a height from the other: neither side's tiles have that size
    {"ResizedDifferentlyKeepsOursSize", TeamBase, "# first level\nName = Level\nWidth = 32\nHeight = 8\nMusic = theme.ogg\n",
     "# first level\nName = Level\nWidth = 16\nHeight = 16\nMusic = theme.ogg\n", ConflictChoice::Ours,
     "# first level\nName = Level\nWidth = 32\nHeight = 8\nMusic = theme.ogg\n", 1},
    // a key that base left to its default, added by the side that resized
    {"AKeyAddedByTheResize", "Name = Level\nHeight = 8\n", "Name = Cave\nHeight = 8\n",
     "Name = Level\nHeight = 8\nWidth = 256\n", ConflictChoice::Ours, "Name = Cave\nHeight = 8\nWidth = 256\n", 0},
    // the same value written another way on one side keeps that side's writing
    {"ALineRewrittenAlone", TeamBase, "# first level\nName = Level\nWidth=16\nHeight = 8\nMusic = theme.ogg\n",
     TeamBase, ConflictChoice::Ours, "# first level\nName = Level\nWidth=16\nHeight = 8\nMusic = theme.ogg\n", 0},
    {"NoLastLineEndThenALineAdded", "Name = Level\nWidth = 16\nHeight = 8", "Name = Level\nWidth = 16\nHeight = 8",
     "Name = Level\nWidth = 16\nHeight = 8\nSky = 3\n", ConflictChoice::Ours,
     "Name = Level\nWidth = 16\nHeight = 8\nSky = 3\n", 0},
    // both added the file: no common ancestor
    {"BothAddedAlike", "", "Name = Level\nWidth = 16\nHeight = 8\n", "Name = Level\nWidth = 16\nHeight = 8\n",
     ConflictChoice::Ours, "Name = Level\nWidth = 16\nHeight = 8\n", 0},
};

ConfigText side(const char* text)
{
    ConfigText read{text, {"", 0, 0}};
    MapConfigProblem problem;
    if (*text) {
        EXPECT_TRUE(parseMapConfig(reinterpret_cast<const unsigned char*>(text), read.text.size(), read.values, problem))
            << problem.message;
    }
    return read;
}

class ConfigTextMerges : public testing::TestWithParam<TextMergeCase> {};

TEST_P(ConfigTextMerges, KeepEveryOtherLineByteForByte)
{
    const TextMergeCase& c = GetParam();
    ConfigMergeReport report;
    report.choice = c.choice;
    std::string merged = mergeMapConfigTexts(side(c.base), side(c.ours), side(c.theirs), report);
    EXPECT_EQ(merged, c.result);
    std::string said;
    for (const std::string& conflict : report.conflicts) said += conflict + "\n";
    EXPECT_EQ(report.conflicts.size(), c.conflicts) << said;
}

INSTANTIATE_TEST_SUITE_P(Texts, ConfigTextMerges, testing::ValuesIn(TextMergeCases),
                         [](const testing::TestParamInfo<TextMergeCase>& info) { return std::string(info.param.name); });

// A file of lines past what is compared line against line still comes out at the merged size, and says why.
TEST(ConfigTextMerge, TooManyLinesTakeOursWholeAtTheMergedSize)
{
    std::string first, second;
    for (int i = 0; i < 3000; ++i) (i < 1500 ? first : second) += "# note " + std::to_string(i) + "\n";
    std::string base = "Name = Level\nWidth = 16\nHeight = 8\n" + first + second;
    std::string ours = "Name = Level\nWidth = 16\nHeight = 8\n# ours\n" + first;
    std::string theirs = "Name = Level\nWidth = 32\nHeight = 8\n# theirs\n" + second;
    ConfigMergeReport report;
    std::string merged = mergeMapConfigTexts(side(base.c_str()), side(ours.c_str()), side(theirs.c_str()), report);
    EXPECT_EQ(merged, "Name = Level\nWidth = 32\nHeight = 8\n# ours\n" + first);
    ASSERT_EQ(report.conflicts.size(), 1u);
    EXPECT_NE(report.conflicts[0].find("could not be merged line by line"), std::string::npos);
}

} // namespace
