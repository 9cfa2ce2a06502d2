// maptool merge on collision files: a shape that ours holds under a number theirs removed stays, and a truncated
// file on any side is refused as damaged rather than merged.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "ToolTestSupport.h"

namespace {

// The demo map with one Cl segment appended, as shape 14.
CollisionMap demoWithSegment(int x1, int y1, int x2, int y2)
{
    // The loaded map is owned here and copied out. If the demo cannot be loaded, the segment lands
    // in an empty map, which then has 1 shape instead of 15.
    std::unique_ptr<CollisionMap> demo(loadCollisionMap(DEMO_MAP));
    CollisionMap map = demo ? *demo : CollisionMap{};
    addSegment(map, Cl, x1, y1, x2, y2);
    return map;
}

void writeMap(const std::string& path, const CollisionMap& map)
{
    // The string is built from a range, so zero bytes inside the file do not end it early.
    std::vector<unsigned char> bytes = collisionMapBytes(map);
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(CollisionMergeCommand, TheirsRemovalOfAnotherShapeUnderOursNumberKeepsOurs)
{
    std::string scratch = scratchFolder("removal_under_another_number");
    CollisionMap base = demoWithSegment(500, 500, 600, 500), ours = demoWithSegment(32, 32, 96, 32), theirs = base;
    // The demo's own shapes are 0 to 13, so the appended segment is number 14. The removal below
    // relies on that number.
    ASSERT_EQ(base.shapes.size(), 15u);
    removeShape(theirs, 14);
    writeMap(scratch + "base.mpc", base);
    writeMap(scratch + "ours.mpc", ours);
    writeMap(scratch + "theirs.mpc", theirs);
    ProgramRun run = runProgram(
        maptool("merge " + scratch + "base.mpc " + scratch + "ours.mpc " + scratch + "theirs.mpc " + scratch + "out.mpc"),
        scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    // Shape 14 of ours is a different segment from the one theirs removed, so the removal must not
    // reach it and the output equals ours byte for byte.
    EXPECT_EQ(fileBytes(scratch + "out.mpc"), collisionMapBytes(ours));
}

// --prefer on a collision file: both sides change shape 3's kind and add a shape each.
struct PreferCase {
    // Added to the end of the command line as it stands; empty means no option.
    const char* option;
    int status;
    // The kind shape 3 has in the merged file, or -1 when the command is refused and no output is
    // compared.
    int shape3Kind;
    const char* said;
};

// Without the option the conflict also keeps ours, but the status is 1; naming a side settles it
// with status 0. The written file is thus the same in the first two cases.
const PreferCase PreferCases[] = {
    {"", 1, Dr, "; kept ours"},
    {"--prefer ours", 0, Dr, "; kept ours"},
    {"--prefer theirs", 0, Kl, "; took theirs"},
    {"--prefer mine", 2, -1, "--prefer takes ours or theirs"},
};

TEST(CollisionMergeCommand, PreferTakesThatSideForConflictsAndKeepsBothSidesAdditions)
{
    for (const PreferCase& c : PreferCases) {
        // Skips the 9 characters of "--prefer ", so the folder is named prefer_ours, prefer_theirs
        // and so on.
        std::string scratch = scratchFolder(std::string("prefer_") + (*c.option ? c.option + 9 : "none"));
        CollisionMap base = demoWithSegment(500, 500, 600, 500);
        CollisionMap ours = base, theirs = base;
        ours.shapes[3].kind = Dr;
        theirs.shapes[3].kind = Kl;
        // Both additions take number 15 in their own file. The merge has to keep both, with ours
        // at 15 and theirs after it at 16.
        addSegment(ours, Pl, 32, 32, 96, 32);
        addSegment(theirs, Pl, 700, 32, 796, 32);
        writeMap(scratch + "base.mpc", base);
        writeMap(scratch + "ours.mpc", ours);
        writeMap(scratch + "theirs.mpc", theirs);
        ProgramRun run = runProgram(maptool("merge " + scratch + "base.mpc " + scratch + "ours.mpc " + scratch +
                                            "theirs.mpc " + scratch + "out.mpc " + c.option),
                                    scratch);
        EXPECT_EQ(run.status, c.status) << c.option << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.option << ": " << run.err;
        if (c.shape3Kind < 0) continue;
        CollisionMap expected = ours;
        expected.shapes[3].kind = c.shape3Kind;
        // Setting the kind alone leaves the fields derived from it as they were, so they are
        // worked out again for the kind the merge chose before the bytes are compared.
        deriveSegmentGeometry(expected, expected.shapes[3]);
        addSegment(expected, Pl, 700, 32, 796, 32);
        EXPECT_EQ(fileBytes(scratch + "out.mpc"), collisionMapBytes(expected)) << c.option;
    }
}

TEST(CollisionMergeCommand, ATruncatedFileOnAnySideIsDamaged)
{
    const struct {
        const char* side;
        std::size_t cut; // bytes taken off the end
    } cases[] = {{"base", 1}, {"ours", 20}, {"theirs", 7}, {"theirs", 20 * 15 + 8 * 3}};
    for (const auto& c : cases) {
        // The cut is part of the name because theirs appears twice.
        std::string scratch = scratchFolder(std::string("truncated_") + c.side + std::to_string(c.cut));
        CollisionMap map = demoWithSegment(500, 500, 600, 500);
        // All three sides start as the same whole map, so the shortened file written over one of
        // them below is the only thing that can make the merge fail.
        for (const char* side : {"base", "ours", "theirs"}) writeMap(scratch + side + ".mpc", map);
        std::vector<unsigned char> bytes = collisionMapBytes(map);
        writeFile(scratch + c.side + ".mpc", std::string(bytes.begin(), bytes.end() - c.cut));
        ProgramRun run = runProgram(maptool("merge " + scratch + "base.mpc " + scratch + "ours.mpc " + scratch +
                                            "theirs.mpc " + scratch + "out.mpc"),
                                    scratch);
        EXPECT_EQ(run.status, 2) << c.side << " " << c.cut << ": " << run.err;
        EXPECT_NE(run.err.find(scratch + c.side + ".mpc is shorter than the"), std::string::npos) << run.err;
        // The command must stop at the damage: it may neither report shapes as taken out because
        // the bytes ended early nor leave an output file.
        EXPECT_EQ(run.err.find("taken out"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(scratch + "out.mpc")) << c.side;
    }
}

} // namespace
