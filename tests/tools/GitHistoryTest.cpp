// maptool as git's merge driver where git hands it sides whose shape numbers disagree: a rebase, a cherry-pick, a
// criss-cross merge and a revert each end in the map the merge rules give, byte for byte.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"
#include "tests/support/CollisionEdits.h"

namespace {

// Each test builds branches out of step lists applied to the demo map, lets git replay or merge
// them, and compares the resulting file with another step list. The demo's shapes take numbers 0
// to 13, so the first shape a branch adds is 14 there, whatever the other branch calls 14. The
// tests turn on that clash: a removal has to follow the shape, not its number.
const std::string MapFolder = "Maps/Level/";

const Edit Far = {'S', Cl, 500, 500, 600, 500};
const Edit Near = {'S', Cl, 32, 32, 96, 32};
const Edit Wall = {'S', Kl, 200, 40, 200, 300};

Edit removal(int shape)
{
    // The shape's number sits in the field where a segment has its first x.
    return {'R', 0, shape, 0, 0, 0};
}

// The demo map's fourteen shapes with steps taken on it.
CollisionMap demoWith(const std::vector<Edit>& steps)
{
    // Loaded afresh on each call, so steps never build on an earlier commit: every list must
    // repeat all the steps since the demo. A failed load gives an empty map, which SetUp's count
    // of 14 catches.
    std::unique_ptr<CollisionMap> demo(loadCollisionMap(DEMO_MAP));
    CollisionMap map = demo ? *demo : CollisionMap{};
    applyEdits(map, steps);
    return map;
}

class GitHistory : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        ASSERT_EQ(demoWith({}).shapes.size(), 14u) << "the demo map is not at " << DEMO_MAP;
        save({});
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("demo");
    }

    // Saves the demo map with steps as the map's ColMap.mpc.
    void save(const std::vector<Edit>& steps)
    {
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, demoWith(steps)));
    }

    void commitMap(const std::vector<Edit>& steps, const std::string& message)
    {
        save(steps);
        commit(message);
    }

    void expectMap(const std::vector<Edit>& steps)
    {
        EXPECT_EQ(fileBytes(repo + MapFolder + CollisionFileName), collisionMapBytes(demoWith(steps)));
        // Empty only if the result is committed and nothing is left unmerged or untracked.
        EXPECT_EQ(git("status --porcelain").out, "");
    }
};

TEST_F(GitHistory, RebaseOfAnAddedAndRemovedShapeKeepsTheOtherBranchsShape)
{
    ASSERT_EQ(git("checkout -q -b far").status, 0);
    commitMap({Far}, "far");
    commitMap({Far, removal(14)}, "far-gone");
    ASSERT_EQ(git("checkout -q main").status, 0);
    commitMap({Near}, "near");
    ProgramRun rebased = git("rebase main far");
    ASSERT_EQ(rebased.status, 0) << rebased.out << rebased.err;
    // Far was 14 on its own branch, but lands after Near as 15, so the replayed removal must move
    // to 15.
    expectMap({Near, Far, removal(15)});
}

TEST_F(GitHistory, CherryPickOfARemovalRemovesNothingOfOurs)
{
    ASSERT_EQ(git("checkout -q -b far").status, 0);
    commitMap({Far}, "far");
    commitMap({Far, removal(14)}, "far-gone");
    ASSERT_EQ(git("checkout -q main").status, 0);
    commitMap({Near}, "near");
    // Nothing is left to change once Far is found missing here, and without this option git would
    // stop at the empty pick.
    ProgramRun picked = git("cherry-pick --keep-redundant-commits far");
    ASSERT_EQ(picked.status, 0) << picked.out << picked.err;
    expectMap({Near});
}

TEST_F(GitHistory, CrissCrossMergeRemovesTheShapeTheOtherSideRemoved)
{
    ASSERT_EQ(git("checkout -q -b left").status, 0);
    commitMap({Near}, "near");
    ASSERT_EQ(git("checkout -q -b right main").status, 0);
    commitMap({Far}, "far");
    // Keeps right's tip from before the merge; merging right itself would just fast-forward left,
    // with no criss-cross.
    ASSERT_EQ(git("branch right-start").status, 0);
    ProgramRun first = git("merge -q --no-edit left");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(git("checkout -q left").status, 0);
    ProgramRun second = git("merge -q --no-edit right-start");
    ASSERT_EQ(second.status, 0) << second.err;
    // left holds Near then Far, right holds Far then Near
    commitMap({Near, Far, removal(15)}, "far-gone");
    ASSERT_EQ(git("checkout -q right").status, 0);
    commitMap({Far, Near, Wall}, "wall");
    ProgramRun merged = git("merge -q --no-edit left");
    ASSERT_EQ(merged.status, 0) << merged.out << merged.err;
    // Left removed Far as 15; here Far is 14 and 15 is Near, which must stay.
    expectMap({Far, Near, Wall, removal(14)});
}

TEST_F(GitHistory, RevertOfAnAddedShapeRemovesIt)
{
    commitMap({Far}, "far");
    commitMap({Far, Near}, "near");
    ProgramRun reverted = git("revert --no-edit HEAD~1");
    ASSERT_EQ(reverted.status, 0) << reverted.out << reverted.err;
    expectMap({Far, Near, removal(14)});
}

} // namespace
