// The collision merge's matching of shapes by what they are: a base shape is the same shape on a side only on the
// same places with the same kind and reserved fields, whatever its number there; shapes taken out are removals.
#include <gtest/gtest.h>

#include "collision/CollisionFile.h"
#include "merge/MapMerge.h"
#include "tests/support/CollisionEdits.h"

namespace {

CollisionMap mapOf(const std::vector<Edit>& steps)
{
    CollisionMap map;
    // the map all three sides grew from: four shapes on six points
    std::vector<Edit> all = {{'S', Cl, 0, 0, 16, 0}, {'S', Pl, 16, 0, 16, 32}, {'M', LG, 8, 8, 0, 0},
                             {'S', Dr, 32, 32, 64, 32}};
    all.insert(all.end(), steps.begin(), steps.end());
    applyEdits(map, all);
    return map;
}

const Edit Far = {'S', Cl, 500, 500, 600, 500};
const Edit Near = {'S', Cl, 32, 32, 96, 32};
const Edit Wall = {'S', Kl, 64, 32, 64, 64};

// Each side is the common map with its own steps; the expected result is the common map with the steps given.
struct MatchCase {
    const char* name;
    std::vector<Edit> base, ours, theirs, result;
    long long conflicts;
};

const MatchCase MatchCases[] = {
    // a rebase or cherry-pick: ours holds another shape under the number theirs removes
    {"TheirsRemovesWhatOursNeverHad", {Far}, {Near}, {Far, {'R', 0, 4, 0, 0, 0}}, {Near}, 0},
    {"RemovalFindsTheShapeUnderItsNumberInOurs", {Far}, {Near, Far}, {Far, {'R', 0, 4, 0, 0, 0}},
     {Near, Far, {'R', 0, 5, 0, 0, 0}}, 0},
    // a criss-cross merge: the two sides hold the base's shapes in the other order
    {"CrissCrossRemovalFollowsTheShape", {Far, Near}, {Near, Far}, {Far, Near, {'R', 0, 4, 0, 0, 0}},
     {Near, Far, {'R', 0, 5, 0, 0, 0}}, 0},
    {"TheirsNumbersDisagreeAndItAddsAShape", {Far, Near}, {Far, Near}, {Near, Far, Wall}, {Far, Near, Wall}, 0},
    // a revert of an append: theirs lacks the records base appended
    {"TakenOutOnTheirSideIsARemoval", {Far}, {Far, Near}, {}, {Far, Near, {'R', 0, 4, 0, 0, 0}}, 0},
    {"TakenOutOnOurSideStaysOut", {Far}, {}, {Far, Near}, {Near}, 0},
    {"TakenOutOnBothSides", {Far, Near}, {Far}, {}, {Far, {'R', 0, 4, 0, 0, 0}}, 0},
    {"RevertOfARemovalBringsTheShapeBack", {Far, {'R', 0, 4, 0, 0, 0}}, {Far, {'R', 0, 4, 0, 0, 0}, Near}, {Far},
     {Far, Near}, 0},
    {"RemovedOnOursTakenOutOnTheirs", {Far}, {Far, {'R', 0, 4, 0, 0, 0}}, {}, {Far, {'R', 0, 4, 0, 0, 0}}, 0},
    {"TheSameShapeAddedUnderOtherNumbersIsKeptOnce", {}, {Near, Far}, {Far, Near}, {Near, Far}, 0},
};

class ShapeMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(ShapeMatches, GiveTheMapTheRulesGive)
{
    const MatchCase& c = GetParam();
    CollisionMap base = mapOf(c.base), ours = mapOf(c.ours), theirs = mapOf(c.theirs);
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_FALSE(report.wholeFile) << report.wholeFileReason;
    EXPECT_EQ(report.conflictCount, c.conflicts) << (report.conflicts.empty() ? "" : report.conflicts[0]);
    EXPECT_EQ(collisionMapBytes(ours), collisionMapBytes(mapOf(c.result)));
}

INSTANTIATE_TEST_SUITE_P(Sides, ShapeMatches, testing::ValuesIn(MatchCases),
                         [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Changes only files written elsewhere make: on one side a field of a base shape, on the other a removal.
struct ChangeCase {
    const char* name;
    void (*changeOurs)(CollisionMap&);
    void (*changeTheirs)(CollisionMap&);
    long long conflicts;
    std::size_t shapes;   // how many shapes the result has
    int index;            // the shape of the result checked, with its five stored fields
    CollisionShape shape;
};

const ChangeCase ChangeCases[] = {
    {"TakenOutWhileOursChangedAField", [](CollisionMap& m) { m.shapes[3].reserved1 = 5; },
     [](CollisionMap& m) { m.shapes.resize(3); }, 1, 4, 3, {Dr, 4, 5, 5, 0, {0, 0}, 0}},
    {"ChangedWhileOursTookItOut", [](CollisionMap& m) { m.shapes.resize(3); },
     [](CollisionMap& m) { m.shapes[3].reserved2 = 9; }, 1, 3, 2, {LG, 3, 0, 0, 0, {0, 0}, 0}},
    {"ChangedOnTheirsWhereOursNumbersDisagree",
     [](CollisionMap& m) { std::swap(m.shapes[0], m.shapes[3]); },
     [](CollisionMap& m) { m.shapes[3].reserved2 = 9; }, 0, 4, 0, {Dr, 4, 5, 0, 9, {0, 0}, 0}},
};

class ShapeChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(ShapeChanges, ConflictWhereBothSidesTouchedOneShape)
{
    const ChangeCase& c = GetParam();
    CollisionMap base = mapOf({}), ours = base, theirs = base;
    c.changeOurs(ours);
    c.changeTheirs(theirs);
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_EQ(report.conflictCount, c.conflicts) << (report.conflicts.empty() ? "" : report.conflicts[0]);
    ASSERT_EQ(ours.shapes.size(), c.shapes);
    const CollisionShape& s = ours.shapes[c.index];
    EXPECT_EQ(s.kind, c.shape.kind);
    EXPECT_EQ(s.pointA, c.shape.pointA);
    EXPECT_EQ(s.pointB, c.shape.pointB);
    EXPECT_EQ(s.reserved1, c.shape.reserved1);
    EXPECT_EQ(s.reserved2, c.shape.reserved2);
}

INSTANTIATE_TEST_SUITE_P(Fields, ShapeChanges, testing::ValuesIn(ChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

} // namespace
